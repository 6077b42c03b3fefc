#pragma once
// Timecode modes: frame counts <-> BCD timecodes, SMPTE time-address words
// and texts for 24, 25, 30, 50, 60 fps and 30/60 fps drop frame.
//
// A mode is stateless apart from its rate. The composed operations call the
// basic ones virtually, so a mode that overrides a basic conversion changes
// the composed ones too. Obtain modes with cmn::get_timecode_mode; never copy
// or delete them.

#include <cstdint>
#include <string>

namespace cmn {

class timecode_mode {
public:
    explicit timecode_mode(int32_t rate) : m_rate(rate) {}
    virtual ~timecode_mode();

    timecode_mode(const timecode_mode &) = delete;
    timecode_mode &operator=(const timecode_mode &) = delete;

    int32_t rate() const { return m_rate; }

    virtual int32_t frames_per_day() const;
    virtual int32_t frames_per_half_day() const;
    virtual bool is_drop_frame() const;
    virtual bool is_valid(int32_t bcd) const;
    virtual int32_t frames_to_bcd(int32_t frames) const;
    virtual int32_t bcd_to_frames(int32_t bcd) const;
    virtual int32_t frames_to_smpte(int32_t frames) const;
    virtual int32_t smpte_to_frames(int32_t smpte) const;
    virtual std::string frames_to_text(int32_t frames) const;
    virtual int32_t text_to_frames(const std::string &text) const;
    virtual std::string frames_to_tagged_text(int32_t frames) const;
    virtual int32_t tagged_text_to_frames(const std::string &text) const;
    virtual int32_t bcd_to_smpte(int32_t bcd) const;
    virtual int32_t smpte_to_bcd(int32_t smpte) const;
    virtual std::string bcd_to_text(int32_t bcd) const;
    virtual int32_t text_to_bcd(const std::string &text) const;
    virtual std::string bcd_to_tagged_text(int32_t bcd) const;
    virtual int32_t tagged_text_to_bcd(const std::string &text) const;
    virtual std::string smpte_to_text(int32_t smpte) const;
    virtual int32_t text_to_smpte(const std::string &text) const;

protected:
    int32_t m_rate;
};

class timecode_mode_24 : public timecode_mode {
public:
    timecode_mode_24() : timecode_mode(24) {}
};

class timecode_mode_25 : public timecode_mode {
public:
    timecode_mode_25() : timecode_mode(25) {}
};

class timecode_mode_30 : public timecode_mode {
public:
    timecode_mode_30() : timecode_mode(30) {}
};

// Field mark in bit 31; SMPTE frame numbers count frame pairs.
class timecode_mode_50 : public timecode_mode {
public:
    timecode_mode_50() : timecode_mode(50) {}
    int32_t bcd_to_smpte(int32_t bcd) const override;
    int32_t smpte_to_bcd(int32_t smpte) const override;
    std::string smpte_to_text(int32_t smpte) const override;
    int32_t text_to_smpte(const std::string &text) const override;
};

// Field mark in bit 15; SMPTE frame numbers count frame pairs.
class timecode_mode_60 : public timecode_mode {
public:
    timecode_mode_60() : timecode_mode(60) {}
    int32_t bcd_to_smpte(int32_t bcd) const override;
    int32_t smpte_to_bcd(int32_t smpte) const override;
    std::string smpte_to_text(int32_t smpte) const override;
    int32_t text_to_smpte(const std::string &text) const override;
};

// Frame numbers 0 and 1 are skipped at the start of every minute not
// divisible by 10; texts use "." between minutes and seconds.
class timecode_mode_30_drop : public timecode_mode {
public:
    timecode_mode_30_drop() : timecode_mode(30) {}
    int32_t frames_per_day() const override;
    int32_t frames_per_half_day() const override;
    bool is_drop_frame() const override;
    bool is_valid(int32_t bcd) const override;
    int32_t frames_to_bcd(int32_t frames) const override;
    int32_t bcd_to_frames(int32_t bcd) const override;
    int32_t bcd_to_smpte(int32_t bcd) const override;
    std::string bcd_to_text(int32_t bcd) const override;
    int32_t text_to_bcd(const std::string &text) const override;
    std::string bcd_to_tagged_text(int32_t bcd) const override;
    int32_t tagged_text_to_bcd(const std::string &text) const override;
};

// Frame numbers 0 to 3 are skipped at the start of every minute not
// divisible by 10; field mark in bit 15, drop-frame flag 0x40.
class timecode_mode_60_drop : public timecode_mode {
public:
    timecode_mode_60_drop() : timecode_mode(60) {}
    int32_t frames_per_day() const override;
    int32_t frames_per_half_day() const override;
    bool is_drop_frame() const override;
    bool is_valid(int32_t bcd) const override;
    int32_t frames_to_bcd(int32_t frames) const override;
    int32_t bcd_to_frames(int32_t bcd) const override;
    int32_t bcd_to_smpte(int32_t bcd) const override;
    int32_t smpte_to_bcd(int32_t smpte) const override;
    std::string bcd_to_text(int32_t bcd) const override;
    int32_t text_to_bcd(const std::string &text) const override;
    std::string bcd_to_tagged_text(int32_t bcd) const override;
    int32_t tagged_text_to_bcd(const std::string &text) const override;
    std::string smpte_to_text(int32_t smpte) const override;
    int32_t text_to_smpte(const std::string &text) const override;
};

// The process-wide mode of a rate (24, 25, 30, 50, 60; drop frame only for
// 30 and 60); null for any other combination. Thread-safe, never freed.
const timecode_mode *get_timecode_mode(int rate, int drop_frame);

// BCD byte helpers (one byte = two decimal digits).
int32_t bcd_byte_decode(int32_t byte);  // byte taken as signed 8-bit
int32_t bcd_byte_encode(int32_t value); // value below 100

} // namespace cmn
