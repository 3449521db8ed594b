#include "features/chat/domain/ChatText.h"

#include <algorithm>

namespace vorlane {

ChatText::ChatText(const QString& text) : m_size(text.size()) {
    if (!text.isEmpty()) m_buffer = std::make_shared<QString>(text);
}

QStringView ChatText::view() const {
    if (!m_buffer) return {};
    return QStringView(*m_buffer).first(m_size);
}

ChatText ChatText::first(qsizetype n) const {
    ChatText out = *this;
    out.m_size = std::clamp<qsizetype>(n, 0, m_size);
    if (out.m_size == 0) out.m_buffer.reset();
    return out;
}

void ChatText::append(QStringView more) {
    if (more.isEmpty()) return;
    if (!m_buffer || m_buffer->size() != m_size) {
        // Another copy has grown the buffer past this text: continue in a buffer of its own.
        auto own = std::make_shared<QString>();
        own->reserve(m_size + more.size());
        own->append(view());
        m_buffer = std::move(own);
    }
    m_buffer->append(more);
    m_size = m_buffer->size();
}

}  // namespace vorlane
