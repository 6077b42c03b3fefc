// A read-only std::istream over a caller's byte range, without copying it.
#pragma once

#include <istream>
#include <streambuf>

namespace util {

template <typename CharT>
class vector_streambuf : public std::basic_streambuf<CharT>
{
public:
    using base = std::basic_streambuf<CharT>;
    using pos_type = typename base::pos_type;
    using off_type = typename base::off_type;

    vector_streambuf(const CharT* data, std::size_t size)
    {
        if (data && size) {
            CharT* begin = const_cast<CharT*>(data);   // never written: no put area
            this->setg(begin, begin, begin + size);
        }
    }

protected:
    // Positions inside the range, its end included; anything else fails
    // without moving.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                     std::ios_base::openmode which = std::ios_base::in) override
    {
        if (!(which & std::ios_base::in) || !this->eback())
            return pos_type(off_type(-1));
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = this->gptr() - this->eback();
        else if (dir == std::ios_base::end)
            base = this->egptr() - this->eback();
        return Move(base + offset);
    }

    pos_type seekpos(pos_type position,
                     std::ios_base::openmode which = std::ios_base::in) override
    {
        if (!(which & std::ios_base::in) || !this->eback())
            return pos_type(off_type(-1));
        return Move(off_type(position));
    }

private:
    pos_type Move(off_type target)
    {
        if (target < 0 || target > this->egptr() - this->eback())
            return pos_type(off_type(-1));
        this->setg(this->eback(), this->eback() + target, this->egptr());
        return pos_type(target);
    }
};

// Holds the buffer so that it is built before the stream and outlives it.
template <typename CharT>
class vector_istream_base
{
protected:
    vector_istream_base(const CharT* data, std::size_t size) : m_buffer(data, size) {}
    vector_streambuf<CharT> m_buffer;
};

template <typename CharT>
class vector_istream : private vector_istream_base<CharT>, public std::basic_istream<CharT>
{
public:
    vector_istream(const CharT* data, std::size_t size)
        : vector_istream_base<CharT>(data, size), std::basic_istream<CharT>(&this->m_buffer)
    {
    }
};

} // namespace util
