// Feeds arbitrary text through the infographic notation, the reader and the SVG writer (every SVG
// written must be well-formed XML), then into the card as an answer gives it: its parse, the
// canvas and its tiles laid out at the card's width and at a narrow one. The text streamed in
// chunks through the streaming reading must give, for every start, what a whole read of it gives.
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/InfographicDocument.h"
#include "features/chat/presentation/ChatInfographicView.h"
#include "ui/widgets/ViewSync.h"

#include <QApplication>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)normalizeInfographicDsl(text);
    bool parsed = false;
    try {
        const InfographicDocument document = InfographicDocument::parse(text);
        if (document.items.isEmpty()) std::abort();
        const QString svg = document.toSvg();
        QXmlStreamReader reader(svg);
        while (!reader.atEnd()) reader.readNext();
        if (reader.hasError()) std::abort();
        parsed = true;
    } catch (const FormatException&) {
    }

    // Streamed: chunks of a size the input chooses. A start not read again must fail to read.
    if (size > 0 && size <= 4096) {
        const qsizetype chunk = 8 + data[0] % 64;
        InfographicStreamReading reading;
        for (qsizetype at = chunk; at < text.size() + chunk; at += chunk) {
            const QString start = text.first(std::min(at, text.size()));
            const bool read = reading.update(start);
            try {
                const InfographicDocument whole = InfographicDocument::parse(start);
                if (!read || reading.document() != whole) std::abort();
            } catch (const FormatException& e) {
                if (reading.document() || !reading.error()) std::abort();
                if (read && *reading.error() != e.message()) std::abort();
            }
        }
    }

    ChatInfographicView view(nullptr);
    view.setSyntax(text);
    ViewSync::flushAll();
    if (view.document().has_value() != parsed) std::abort();
    // The card fixes its own height to its content's at the width it is given.
    for (const int width : {240, int(ChatInfographicView::maxWidth)}) {
        view.resize(width, view.height());
        QApplication::sendPostedEvents();
        (void)view.sizeHint();
    }
    return 0;
}
