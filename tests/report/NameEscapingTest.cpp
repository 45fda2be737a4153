// A file name (or comment) with line breaks and markup stays inside the comment or text
// it is written to: no line of the netlist outside its first comment, valid XML text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "numerics/DenseMatrix.h"
#include "report/SpiceNetlist.h"
#include "solver/LineParameters.h"

namespace quorl {
namespace {

TEST(NameEscaping, NetlistCommentKeepsAnyFileNameOnOneLine) {
    DenseMatrix l = AllocMatrix(1, 1, 1, 1);
    DenseMatrix c = AllocMatrix(1, 1, 1, 1);
    l[1][1] = 0.4;
    c[1][1] = 0.1;
    const std::optional<LineParameters> line = ComputeLineParameters(l, c);
    ASSERT_TRUE(line);
    for (const std::string& name : {std::string("a\n.control\nshell touch PWNED\n.endc\nb"),
                                    std::string("a\r.control\rb"), std::string("a\x0b\x0c\x7f")}) {
        const std::string netlist = SpiceNetlist(l, c, *line, 10.0, name);
        std::istringstream lines(netlist);
        std::string first;
        std::getline(lines, first);
        EXPECT_EQ(first.rfind("* quorl_line: ", 0), 0u);
        for (std::string rest; std::getline(lines, rest);) {
            EXPECT_EQ(rest.find("PWNED"), std::string::npos) << rest;
            EXPECT_EQ(rest.find(".control"), std::string::npos) << rest;
            EXPECT_EQ(rest.find('\r'), std::string::npos);
        }
        EXPECT_EQ(first.find_first_of("\r\x0b\x0c\x7f"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorl
