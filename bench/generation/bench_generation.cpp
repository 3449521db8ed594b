// Peak heap growth of an image run with a picked picture, from start until the backend has the
// body and the run ends, against building and posting a body whose one text member is an ASCII
// text as long as the picture's data address. Both go to the same fake backend in one run, so
// the server's copies of the body weigh the same in both. Exits 1 above 1.25x.
#include "../HeapCounter.h"
#include "core/network/ApiClient.h"
#include "features/employees/application/GenerationController.h"
#include "features/employees/data/ApiGenerationRepository.h"
#include "support/FakeEndpoints.h"

#include <QCoreApplication>
#include <QTest>

#include <boost/json.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vorlane;
using namespace vorlane::test;

namespace {

double mib(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

QByteArray pickedPicture(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    static constexpr unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = char(x);
    }
    std::memcpy(bytes.data(), png, sizeof png);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qsizetype pictureMib = 32;
    const QStringList args = app.arguments();
    if (const auto i = args.indexOf(QStringLiteral("--mib")); i >= 0 && i + 1 < args.size()) {
        pictureMib = args.at(i + 1).toLongLong();
    }
    const qsizetype pictureSize = pictureMib * 1024 * 1024;
    // "data:image/png;base64," and the Base64 text.
    const std::size_t urlLength = 22 + std::size_t(pictureSize + 2) / 3 * 4;

    ServicesFixture f(std::chrono::seconds(60));
    f.signIn();
    f.server.onApi("POST", "/completions/image",
                   FakeBackend::json(200, okEnvelope(R"({"url":"https://cdn.example/a.png"})")));
    GenerationController controller(std::make_shared<ApiGenerationRepository>(f.services));

    // Baseline: the same length of ASCII in a body built and posted here.
    const auto baselineStart = bench::resetHeapPeak();
    {
        boost::json::object body;
        body["text"] = boost::json::string(urlLength, 'a');
        awaitTask(
            f.services.client().postJson(QStringLiteral("/completions/image"), std::move(body)));
    }
    const auto baselineGrowth = bench::heapPeak() - baselineStart;
    if (f.server.requestCount() != 1 || f.server.lastRequest().body.size() < urlLength) {
        std::fprintf(stderr, "baseline body did not arrive\n");
        return 2;
    }

    GenerationRequest request;
    request.prompt = QStringLiteral("一杯咖啡");
    request.ratio = QStringLiteral("1:1");
    request.quality = QStringLiteral("标准");
    request.referenceImageBytes = pickedPicture(pictureSize);

    const auto runStart = bench::resetHeapPeak();
    controller.start(GenerationKind::image, std::move(request));
    const QString id = QStringLiteral("generation-1");
    const bool ended = QTest::qWaitFor(
        [&] {
            const auto jobs = controller.jobsFor(GenerationKind::image);
            for (const auto& j : jobs) {
                if (j.id == id) {
                    return j.phase == GenerationPhase::completed ||
                           j.phase == GenerationPhase::failed;
                }
            }
            return false;
        },
        60000);
    const auto runGrowth = bench::heapPeak() - runStart;
    if (!ended || f.server.requestCount() != 2 || f.server.lastRequest().body.size() < urlLength) {
        std::fprintf(stderr, "image run did not deliver its body\n");
        return 2;
    }

    const double ratio = double(runGrowth) / double(baselineGrowth);
    std::printf("picture %lld MiB, data address %.2f MiB\n", static_cast<long long>(pictureMib),
                mib(std::int64_t(urlLength)));
    std::printf("baseline (build and post one text): peak growth %.2f MiB\n", mib(baselineGrowth));
    std::printf("image run (start until answered):   peak growth %.2f MiB\n", mib(runGrowth));
    std::printf("ratio %.3f (limit 1.25)\n", ratio);
    return ratio > 1.25 ? 1 : 0;
}
