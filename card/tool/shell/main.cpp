// cardtool: the codec card's console tool.
//   cardtool [-f script] [-l] [-s] [-g] [-i slot] [-o count size] [command words...]
#include "Shell.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Lines reach a pipe as they are printed, among the report threads' lines.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunCardTool(argc, argv);
}
