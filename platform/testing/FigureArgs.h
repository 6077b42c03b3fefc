#pragma once
// Command line of the figure programs in build/bench: "--help" (or "-h")
// prints the usage and ends the program with 0; an argument the program
// does not know, a word where a number belongs, a number out of range or one
// argument too many ends it with 2, the reason and the usage on stderr, so
// that a mistyped run never measures something else for minutes.
//
//   long presses = 500;
//   kuvobench::FigureArgs("PanelPlayFigure [PRESSES]\n  PRESSES  ...\n")
//       .count(&presses, 1, 100000)
//       .parse(argc, argv);

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kuvobench {

class FigureArgs
{
public:
    explicit FigureArgs(const char *usage) : m_usage(usage) {}

    // The next positional whole number; left as it is when not given.
    FigureArgs &count(long *value, long min, long max)
    {
        m_counts.push_back({nullptr, value, nullptr, nullptr, min, max});
        return *this;
    }
    // The next positional word; left as it is when not given.
    FigureArgs &word(std::string *value)
    {
        m_counts.push_back({nullptr, nullptr, value, nullptr, 0, 0});
        return *this;
    }
    // "--name N".
    FigureArgs &option(const char *name, long *value, long min, long max)
    {
        m_options.push_back({name, value, nullptr, nullptr, min, max});
        return *this;
    }
    // "--name TEXT".
    FigureArgs &option(const char *name, std::string *value)
    {
        m_options.push_back({name, nullptr, value, nullptr, 0, 0});
        return *this;
    }
    // "--name" alone.
    FigureArgs &flag(const char *name, bool *value)
    {
        m_options.push_back({name, nullptr, nullptr, value, 0, 0});
        return *this;
    }

    void parse(int argc, char **argv)
    {
        std::size_t positional = 0;
        for (int i = 1; i < argc; ++i) {
            const char *a = argv[i];
            if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
                std::fputs(m_usage, stdout);
                std::exit(0);
            }
            if (a[0] == '-' && a[1] == '-') {
                const Arg *o = find(a);
                if (!o)
                    refuse("unknown option", a);
                if (o->flag) {
                    *o->flag = true;
                } else if (i + 1 >= argc) {
                    refuse("missing value of", a);
                } else if (o->text) {
                    *o->text = argv[++i];
                } else {
                    number(a, argv[++i], *o);
                }
                continue;
            }
            if (positional >= m_counts.size())
                refuse("unexpected argument", a);
            const Arg &arg = m_counts[positional++];
            if (arg.text)
                *arg.text = a;
            else
                number("count", a, arg);
        }
    }

private:
    struct Arg
    {
        const char *name;
        long *number;
        std::string *text;
        bool *flag;
        long min, max;
    };

    const Arg *find(const char *name) const
    {
        for (const Arg &o : m_options)
            if (!std::strcmp(o.name, name))
                return &o;
        return nullptr;
    }

    void number(const char *what, const char *text, const Arg &arg) const
    {
        char *end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        if (errno || end == text || *end || v < arg.min || v > arg.max) {
            std::fprintf(stderr, "%s: %s must be a whole number from %ld to %ld\n", text, what, arg.min, arg.max);
            std::fputs(m_usage, stderr);
            std::exit(2);
        }
        *arg.number = v;
    }

    [[noreturn]] void refuse(const char *why, const char *arg) const
    {
        std::fprintf(stderr, "%s %s\n", why, arg);
        std::fputs(m_usage, stderr);
        std::exit(2);
    }

    const char *m_usage;
    std::vector<Arg> m_counts;  // positional: numbers and words
    std::vector<Arg> m_options;
};

}  // namespace kuvobench
