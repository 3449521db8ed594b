// Feeds arbitrary text to the confirmation form's description reader and the seeding of its
// values: only the reader's format errors may come out, and what it returns holds together.
#include "core/errors/VorlaneError.h"
#include "features/chat/domain/ConfirmFormSchema.h"

#include <QSet>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto schema = vorlane::ConfirmFormSchema::parse(text);
        if (schema.fields().isEmpty()) std::abort();
        QSet<QString> names;
        for (const auto& f : schema.fields()) {
            if (f.name().isEmpty() || f.name().trimmed() != f.name()) std::abort();
            if (f.type().contains(QLatin1Char('-'))) std::abort();
            names.insert(f.name());
        }
        const auto seed = vorlane::seedConfirmForm(schema);
        if (seed.values.size() != std::size_t(names.size())) std::abort();
        for (const auto& [name, value] : seed.values) (void)vorlane::isEmptyFormValue(value);
        for (const auto& [name, t] : seed.texts) {
            const auto number = vorlane::confirmFormNumber(t.trimmed());
            if (number.is_double() && !std::isfinite(number.get_double())) std::abort();
        }
    } catch (const vorlane::FormatException&) {
        // not a form description
    }
    return 0;
}
