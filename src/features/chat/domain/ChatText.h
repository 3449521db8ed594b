#pragma once

#include <QDebug>
#include <QString>
#include <QStringView>

#include <memory>

namespace vorlane {

// The text of a message as it grows while streamed. Copies share one append-only buffer and each
// sees its own length of it, so appending to the newest copy never copies the text, also while
// older copies (a view that keeps the message it shows) hold on to it. A copy that is not the
// newest one takes a buffer of its own when it is appended to.
class ChatText {
public:
    ChatText() = default;
    // Implicit: a message's text is given as a QString.
    ChatText(const QString& text);  // NOLINT(google-explicit-constructor)

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Valid until the next append to any copy: read it, do not keep it.
    QStringView view() const;
    // A text of its own (copies the characters).
    QString toString() const { return view().toString(); }

    // The first `n` characters (all when there are fewer), sharing the buffer: a longer first part
    // of the same text extends a shorter one.
    ChatText first(qsizetype n) const;

    void append(QStringView more);
    // True when this text is `earlier` with characters appended (or the same): a reader that has
    // laid out `earlier` only needs to take in the rest.
    bool extends(const ChatText& earlier) const {
        return m_buffer && m_buffer == earlier.m_buffer && m_size >= earlier.m_size;
    }

    bool startsWith(QStringView prefix) const { return view().startsWith(prefix); }

    friend bool operator==(const ChatText& a, const ChatText& b) { return a.view() == b.view(); }
    friend bool operator==(const ChatText& a, const QString& b) { return a.view() == b; }

private:
    std::shared_ptr<QString> m_buffer;
    qsizetype m_size = 0;
};

inline QDebug operator<<(QDebug debug, const ChatText& text) { return debug << text.view(); }

}  // namespace vorlane
