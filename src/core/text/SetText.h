#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlane {

// A text for the user that a controller sets and resets, such as its error text. Every setting
// is a new one, also of the text it had before: its serial tells a second identical failure from
// the first, so a view shows both, while a notification that set nothing shows nothing again.
class SetText {
public:
    SetText() = default;

    SetText& operator=(const QString& text) {
        m_text = text;
        m_serial = nextSerial();
        return *this;
    }
    void reset() { m_text.reset(); }

    const std::optional<QString>& text() const { return m_text; }
    // Unique to each setting of the program's run; 0 before the first.
    std::uint64_t serial() const { return m_serial; }
    operator std::optional<QString>() const { return m_text; }
    explicit operator bool() const { return m_text.has_value(); }

private:
    static std::uint64_t nextSerial() {
        static std::uint64_t last = 0;
        return ++last;
    }

    std::optional<QString> m_text;
    std::uint64_t m_serial = 0;
};

}  // namespace vorlane
