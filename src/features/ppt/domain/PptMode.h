/*
 * Defines the three ways to make a deck and maps each to its menu text, its number and its name
 * for the requests. The composer builds its menu from kPptModes and turns a chosen position back
 * into a mode through the same array.
 */
#pragma once

#include <QString>

#include <array>

namespace vorlane {

// How a deck is made from the prompt.
enum class PptMode { smart, file, text };

// The order here is the menu's order. The request numbers are written out in pptModeType, so
// moving an entry does not change them.
inline constexpr std::array<PptMode, 3> kPptModes{PptMode::smart, PptMode::file, PptMode::text};

// The menu text.
inline QString pptModeLabel(PptMode mode) {
    switch (mode) {
        case PptMode::smart:
            return QStringLiteral("智能生成");
        case PptMode::file:
            return QStringLiteral("文件生成");
        case PptMode::text:
            return QStringLiteral("文本生成");
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a new mode is left out.
    return {};
}

// The outline's "type".
inline int pptModeType(PptMode mode) {
    switch (mode) {
        case PptMode::smart:
            return 1;
        case PptMode::file:
            return 2;
        case PptMode::text:
            return 3;
    }
    // A value outside the enum counts as smart.
    return 1;
}

// The deck's "generationType" and "textMode".
inline QString pptModeName(PptMode mode) {
    switch (mode) {
        case PptMode::smart:
            return QStringLiteral("smart");
        case PptMode::file:
            return QStringLiteral("file");
        case PptMode::text:
            return QStringLiteral("text");
    }
    return {};
}

}  // namespace vorlane
