#include "app/ProcessSetup.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    quorl::SetUpProcess(argv);
    return quorl::RunProgram(argc, argv);
}
