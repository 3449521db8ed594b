// Feeds arbitrary text through the infographic notation, the reader and the SVG writer; every
// SVG written must be well-formed XML.
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/InfographicDocument.h"

#include <QString>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)vorlane::normalizeInfographicDsl(text);
    try {
        const vorlane::InfographicDocument document = vorlane::InfographicDocument::parse(text);
        if (document.items.isEmpty()) std::abort();
        const QString svg = document.toSvg();
        QXmlStreamReader reader(svg);
        while (!reader.atEnd()) reader.readNext();
        if (reader.hasError()) std::abort();
    } catch (const vorlane::FormatException&) {
    }
    return 0;
}
