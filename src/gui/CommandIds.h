#pragma once

#include <wx/defs.h>

namespace quorl {

/// Command ids of the main frame's menus, tools and buttons. A tool, its menu item and
/// a button of the same command share the id.
enum QuorlCommand : int {
    ID_OPEN = wxID_HIGHEST + 1,
    ID_ABOUT,
    ID_RUN,
    ID_SAVE_PICTURE,
    ID_DRIVEN_CONDUCTOR,
    ID_SAVE_INPUT,
    ID_RELOAD_INPUT,
    ID_COPY_RESULTS,
    ID_STOP,
    ID_SHOW_MESH_NODES,
};

}  // namespace quorl
