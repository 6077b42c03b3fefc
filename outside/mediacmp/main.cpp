// mediacmp [-f] [-e] fileA fileB: compares two files byte by byte. Exit
// code 0 equal, 1 different, 2 a file unreadable or wrong arguments. "-e"
// prints the first difference; "-f" is accepted (the files are files).
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    bool explain = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-f") == 0)
            continue;
        if (std::strcmp(argv[i], "-e") == 0)
            explain = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: mediacmp [-f] [-e] fileA fileB\n");
        return 2;
    }
    FILE* a = std::fopen(files[0], "rb");
    FILE* b = std::fopen(files[1], "rb");
    if (!a || !b) {
        std::fprintf(stderr, "cannot read %s\n", !a ? files[0] : files[1]);
        if (a)
            std::fclose(a);
        if (b)
            std::fclose(b);
        return 2;
    }
    unsigned long long at = 0;
    int result = 0;
    for (;;) {
        const int x = std::fgetc(a), y = std::fgetc(b);
        if (x == EOF && y == EOF)
            break;
        if (x != y) {
            if (explain) {
                if (x == EOF || y == EOF)
                    std::printf("%s ends at %llu\n", x == EOF ? files[0] : files[1], at);
                else
                    std::printf("first difference at %llu: %02x %02x\n", at, x, y);
            }
            result = 1;
            break;
        }
        ++at;
    }
    std::fclose(a);
    std::fclose(b);
    return result;
}
