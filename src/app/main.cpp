/*
 * Prepares the process, then returns RunProgram's result as the exit status.
 */
#include "app/ProcessSetup.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    quorl::SetUpProcess();
    return quorl::RunProgram(argc, argv);
}
