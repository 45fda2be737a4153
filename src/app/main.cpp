#include "app/Startup.h"

int main(int argc, char** argv) { return quorl::RunProgram(argc, argv); }
