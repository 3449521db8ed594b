#pragma once

#include <QString>

namespace vorlane {

// The asset path of advisor picture n: "assets/images/advisors/advisor_<n>.png". Qt Core only,
// so records may name pictures without the UI library.
inline QString advisorAssetPath(int n) {
    return QStringLiteral("assets/images/advisors/advisor_") + QString::number(n) +
           QStringLiteral(".png");
}

}  // namespace vorlane
