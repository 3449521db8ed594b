/*
 * Turns a picture address or raw bytes into a decoded image and paints it in a widget. A load
 * looks in the decoded images first, then in the kept downloads, and otherwise joins or starts a
 * download; each caller decodes for itself after the wait, so callers with different sizes share
 * just the bytes. Loader and widget both stamp their work with a generation counter, and a result
 * with an outdated stamp is dropped. The widget queues its load, takes the image in finish() and
 * composes its pixmap at the next paint.
 */
#include "ui/widgets/PictureLoader.h"

#include "core/async/Spawn.h"
#include "core/errors/VorlaneError.h"
#include "core/network/ApiClient.h"
#include "core/network/ReplyWait.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <coroutine>
#include <vector>

namespace vorlane {

// One download shared by every caller of the same address; waiters resume when it is done.
struct PictureLoader::Fetch {
    bool done = false;
    QByteArray bytes;  // empty when the picture could not be had
    std::vector<std::coroutine_handle<>> waiters;

    // The result is in place before the first handle resumes, because a resumed caller reads it at
    // once. The handles are moved to a local list, so nothing a resumed caller does can change the
    // list being walked.
    void finish(QByteArray result) {
        done = true;
        bytes = std::move(result);
        const auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) handle.resume();
    }
};

namespace {

// Holds a share of the fetch, so the bytes stay reachable after the loader has dropped its entry.
// A fetch that is already done must not suspend the caller: finish() has run and nobody would
// resume the handle.
struct FetchAwaiter {
    std::shared_ptr<PictureLoader::Fetch> fetch;
    bool await_ready() const noexcept { return fetch->done; }
    void await_suspend(std::coroutine_handle<> handle) { fetch->waiters.push_back(handle); }
    QByteArray await_resume() const { return fetch->bytes; }
};

// Folds empty and invalid sizes into one value, so that 0x0 and -1x-1 make the same cache key and
// both mean "no box".
QSize normalSize(QSize size) { return size.isValid() && !size.isEmpty() ? size : QSize(); }

// The address the pipeline would open, when it is a web address.
bool isWebAddress(const ApiClient& client, const QString& url) {
    try {
        const QUrl resolved(client.config().resolveMediaUrl(url), QUrl::TolerantMode);
        const QString scheme = resolved.scheme().toLower();
        // A host is required too, so a bare path that the client could not complete is turned down
        // before a download starts.
        return resolved.isValid() && !resolved.host().isEmpty() &&
               (scheme == u"http" || scheme == u"https");
    } catch (const VorlaneError&) {
        return false;
    }
}

// The size a picture of `shown` size is decoded at for `box`: never larger than it is.
QSize fittedSize(QSize shown, QSize box, PictureFit fit) {
    // A 4000x3000 picture in a 200x200 box becomes 266x200 for cover and 200x150 for contain.
    QSize target = shown.scaled(
        box, fit == PictureFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (target.width() >= shown.width() || target.height() >= shown.height()) return shown;
    // Whole-number scaling can reach zero: 10000x10 contained in 100x100 gives 100x0, which is
    // raised to 100x1.
    return target.expandedTo(QSize(1, 1));
}

}  // namespace

// Hashes the same members that operator== compares, so equal keys get equal hashes; a member added
// to Key takes part in the comparison by itself but has to be added here by hand.
size_t qHash(const PictureLoader::Key& key, size_t seed) noexcept {
    return qHashMulti(seed, key.url, key.size.width(), key.size.height(), int(key.fit));
}

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) {
    m_cache.setMaxCost(kDefaultCacheBytes);
    m_sources.setMaxCost(kDefaultSourceBytes);
}

PictureLoader::~PictureLoader() = default;

PictureLoader& PictureLoader::shared() {
    // Never deleted: fetches still running at exit may hold it.
    static auto* loader = new PictureLoader();
    return *loader;
}

void PictureLoader::setClient(ApiClient* client) {
    if (client == m_client.data()) return;
    m_client = client;
    // Running fetches carry the old number and see the difference when they end. Clearing
    // m_inFlight keeps new callers from joining them; their coroutines still own them and resume
    // the present waiters with empty bytes, which load() turns into a null image.
    ++m_generation;
    m_cache.clear();
    m_sources.clear();
    m_inFlight.clear();
}

ApiClient* PictureLoader::client() const { return m_client.data(); }

void PictureLoader::setCacheBudget(qint64 bytes) { m_cache.setMaxCost(qsizetype(bytes)); }

void PictureLoader::setSourceBudget(qint64 bytes) { m_sources.setMaxCost(qsizetype(bytes)); }

bool PictureLoader::isCached(const QString& url, QSize size, PictureFit fit) const {
    return m_cache.contains(Key{url, normalSize(size), fit});
}

QCoro::Task<QImage> PictureLoader::load(QString url, QSize size, PictureFit fit) {
    const Key key{url, normalSize(size), fit};
    // The cached object is copied, since the cache may delete its own at a later insert; QImage
    // shares its pixels, so this is cheap.
    if (const QImage* hit = m_cache.object(key)) co_return QImage(*hit);
    QByteArray bytes;
    if (const QByteArray* source = m_sources.object(url)) {
        bytes = *source;
    } else {
        // Every size of one address shares one download.
        std::shared_ptr<Fetch> fetch = m_inFlight.value(url);
        if (!fetch) {
            ApiClient* client = m_client.data();
            if (client == nullptr || client->isClosed() || !isWebAddress(*client, url)) {
                co_return QImage();
            }
            fetch = std::make_shared<Fetch>();
            // Registered before the coroutine is started: a download that fails at once runs
            // runFetch() to its end right here, and that has to find the entry to remove it.
            m_inFlight.insert(url, fetch);
            spawn(runFetch(fetch, url, m_client, m_generation));
        }
        // The loader may be destroyed during the wait, so self is tested before a member is
        // touched again.
        QPointer<PictureLoader> self(this);
        // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
        FetchAwaiter waiting{std::move(fetch)};
        bytes = co_await waiting;
        if (!self || bytes.isEmpty()) co_return QImage();
        // Another caller of the same key may have decoded it meanwhile.
        if (const QImage* hit = m_cache.object(key)) co_return QImage(*hit);
    }
    QImage image = decode(bytes, key.size, key.fit);
    if (image.isNull()) {
        // Bytes that are no picture are not kept.
        m_sources.remove(url);
        co_return image;
    }
    // The cost is the pixel size in bytes. QCache deletes an object at once when it costs more
    // than the whole budget, so the local image is returned and not the cached one.
    m_cache.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
    co_return image;
}

// Download failures are swallowed here so that finish() is still reached; without it the waiters
// would stay suspended. The map entry goes and the bytes are stored before finish(), so a resumed
// caller that asks again finds the kept bytes or starts afresh instead of joining a fetch that is
// over.
QCoro::Task<> PictureLoader::runFetch(std::shared_ptr<Fetch> fetch, QString url,
                                      QPointer<ApiClient> client, quint64 generation) {
    QPointer<PictureLoader> self(this);
    QByteArray bytes;
    try {
        bytes = co_await download(client, url, m_maxBytes);
    } catch (...) {
        // Any failure is a missing picture.
        bytes.clear();
    }
    if (self) {
        const auto it = self->m_inFlight.constFind(url);
        // After a change of client the same address may belong to a newer fetch, whose entry has
        // to stay.
        if (it != self->m_inFlight.cend() && it.value() == fetch) self->m_inFlight.erase(it);
        if (self->m_generation != generation) {
            // Fetched for a previous session: nothing of it is shown or kept.
            bytes.clear();
        } else if (!bytes.isEmpty()) {
            self->m_sources.insert(url, new QByteArray(bytes), qsizetype(bytes.size()));
        }
    } else {
        bytes.clear();
    }
    fetch->finish(std::move(bytes));
}

QCoro::Task<QByteArray> PictureLoader::download(QPointer<ApiClient> client, QString url,
                                                qint64 maxBytes) {
    if (!client) throw NetworkException(QStringLiteral("No request pipeline."));
    // Read before the first suspension, because the client may be gone after it.
    const std::chrono::milliseconds stall = client->config().requestTimeout;
    ApiBinaryResponse response = co_await client->openBinary(url);
    QPointer<QNetworkReply> reply(response.response.get());
    const QVariant announced =
        reply ? reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    // An announced length allows an early refusal; a reply without one is caught by the count in
    // the loop.
    if (announced.isValid() && announced.toLongLong() > maxBytes) {
        throw FormatException(QStringLiteral("The picture is too large."));
    }
    QByteArray body;
    for (;;) {
        // Tested again in each round, since the reply can be deleted while this coroutine waits.
        if (!reply) {
            throw NetworkException(QStringLiteral("The connection was closed."),
                                   NetworkException::Reason::Closed);
        }
        // Asks for one byte more than is allowed, so that an excess shows: with a limit of 100 and
        // 90 bytes held it reads up to 11, and 101 fails while exactly 100 passes.
        body += reply->read(maxBytes + 1 - body.size());
        if (body.size() > maxBytes) {
            throw FormatException(QStringLiteral("The picture is too large."));
        }
        // A finished reply can still hold unread data, so both conditions are needed to stop.
        if (reply->isFinished() && reply->bytesAvailable() == 0) break;
        if (reply->bytesAvailable() > 0) continue;
        // Each round starts a new wait with the full time, so the limit applies to a pause in the
        // data and not to the whole download.
        if (!co_await ReplyWait(reply.data(), ReplyWait::Until::DataOrFinished, stall)) {
            throw TimeoutException(QStringLiteral("Reading the picture timed out."));
        }
    }
    // A reply is also finished after an error, so this comes before the body is handed out as
    // complete.
    throwIfTransportFailed(reply.data());
    co_return body;
}

// Gives the target size to the reader before it reads, so that a large picture need not be kept at
// full size. When the size is not known in advance, the picture is read whole and scaled
// afterwards.
QImage PictureLoader::decode(const QByteArray& bytes, QSize size, PictureFit fit) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize box = normalSize(size);
    const QSize natural = reader.size();
    const bool known = natural.isValid() && !natural.isEmpty();
    if (known && box.isValid()) {
        // The scaled size applies before the orientation is turned.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? natural.transposed() : natural;
        const QSize target = fittedSize(shown, box, fit);
        // For a stored 4000x3000 picture with a quarter turn, shown is 3000x4000; a 300x300 cover
        // box makes the target 300x400, and the reader is given 400x300.
        if (target != shown) reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (!known && box.isValid()) {
        // A format that tells its size only when decoded.
        const QSize target = fittedSize(image.size(), box, fit);
        if (target != image.size()) {
            // The target already has the right proportions. It needs no transposing here, as
            // read() has applied the orientation.
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    return image;
}

// ---- NetworkPicture ------------------------------------------------------------------------

NetworkPicture::NetworkPicture(QWidget* parent) : QWidget(parent) {}

NetworkPicture::~NetworkPicture() = default;

void NetworkPicture::setUrl(const QString& url) {
    // This also holds after a failure: setting the same address again does not retry it.
    if (m_source == Source::url && url == m_url) return;
    m_source = Source::url;
    m_url = url;
    m_bytes.clear();
    restart();
}

void NetworkPicture::setBytes(const QByteArray& bytes) {
    if (m_source == Source::bytes && bytes == m_bytes) return;
    m_source = Source::bytes;
    m_url.clear();
    m_bytes = bytes;
    restart();
}

void NetworkPicture::setFit(PictureFit fit) {
    if (fit == m_fit) return;
    m_fit = fit;
    // The old image stays and is composed with the new fit until the new decode arrives.
    m_face = QPixmap();
    update();
    if (m_source != Source::none && !m_failed) scheduleLoad();
}

void NetworkPicture::setCornerRadius(qreal radius) {
    // qFuzzyCompare() is relative and of no use near zero, so both sides are moved up by 1 to make
    // the radius 0 comparable.
    if (qFuzzyCompare(radius + 1, m_radius + 1)) return;
    m_radius = radius;
    m_face = QPixmap();
    update();
}

void NetworkPicture::setFixedPictureSize(QSize size) {
    if (size == m_pictureSize) return;
    m_pictureSize = size;
    setSizePolicy(size.isValid() ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  size.isValid() ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (size.isValid()) resize(size);
    updateGeometry();
    // The face needs no reset here: paintEvent() notices when its size differs from the widget's.
    update();
    if (m_source != Source::none && !m_failed) scheduleLoad();
}

void NetworkPicture::restart() {
    // Outdates a running load now, not just when the queued one starts, so an old picture cannot
    // arrive in between.
    ++m_generation;
    m_image = QImage();
    m_face = QPixmap();
    m_failed = false;
    m_loading = true;
    // Undoes just the widget's own hiding; a hide() by the caller stays in force.
    if (m_hiddenByFailure) {
        m_hiddenByFailure = false;
        show();
    }
    updateGeometry();
    update();
    scheduleLoad();
}

void NetworkPicture::scheduleLoad() {
    // Settings made in the same turn (fit, size) join one load.
    if (m_loadScheduled) return;
    m_loadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, because startLoad() may emit loaded() or failedToLoad() at once, and
            // a slot that sets a new source must be able to queue another load.
            m_loadScheduled = false;
            startLoad();
        },
        Qt::QueuedConnection);
}

QSize NetworkPicture::decodeSize() const {
    if (!m_pictureSize.isValid() || m_pictureSize.isEmpty()) return QSize();
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that the decode does not fall short of the device pixels: 41 at ratio 1.25 is
    // 51.25 and becomes 52.
    return QSize(qCeil(m_pictureSize.width() * ratio), qCeil(m_pictureSize.height() * ratio));
}

void NetworkPicture::startLoad() {
    if (m_source == Source::none) return;
    // A new number for each load, so that after a change of fit or size the answer to the earlier
    // request is dropped too.
    const quint64 generation = ++m_generation;
    m_loading = true;
    if (m_source == Source::bytes) {
        finish(PictureLoader::decode(m_bytes, decodeSize(), m_fit));
        return;
    }
    spawn(loadUrl(QPointer<NetworkPicture>(this), generation, m_url, decodeSize(), m_fit));
}

// Static, with its arguments passed by value, because the widget may be destroyed while the load
// is awaited.
QCoro::Task<> NetworkPicture::loadUrl(QPointer<NetworkPicture> self, quint64 generation,
                                      QString url, QSize size, PictureFit fit) {
    QImage image = co_await PictureLoader::shared().load(std::move(url), size, fit);
    // A late answer for another address, or for a picture that is gone, is dropped.
    if (!self || self->m_generation != generation) co_return;
    self->finish(std::move(image));
}

void NetworkPicture::finish(QImage image) {
    m_loading = false;
    if (image.isNull()) {
        m_failed = true;
        m_image = QImage();
        m_face = QPixmap();
        updateGeometry();
        // Hidden unless the caller hid it already; a new source shows it again.
        if (!(isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            // A child that has not been shown yet also reports isHidden(), but would appear along
            // with its parent; without the explicit mark it is therefore hidden here as well.
            m_hiddenByFailure = true;
            hide();
        }
        Q_EMIT failedToLoad();
        return;
    }
    m_failed = false;
    m_image = std::move(image);
    m_face = QPixmap();
    updateGeometry();
    update();
    Q_EMIT loaded();
}

QSize NetworkPicture::sizeHint() const {
    if (m_failed) return QSize(0, 0);
    // A fixed size is reported while loading too, so the layout does not jump when the picture
    // arrives.
    if (m_pictureSize.isValid()) return m_pictureSize;
    if (m_image.isNull()) return QSize(0, 0);
    const qreal ratio = devicePixelRatioF();
    // The image is in device pixels: 300 wide at ratio 1.5 asks for 200.
    return QSize(qRound(m_image.width() / ratio), qRound(m_image.height() / ratio));
}

QSize NetworkPicture::minimumSizeHint() const {
    if (m_failed || !m_pictureSize.isValid()) return QSize(0, 0);
    return m_pictureSize;
}

// Scales the picture to the widget, centres it and draws just the visible part. A 400x200 picture
// covering 100x100 is shown at 200x100 from x = -50, and the face is the middle 100x100.
// Contained, it is 100x50 and m_faceOrigin is (0, 25).
void NetworkPicture::composeFace() {
    const QRectF box = rect();
    const QSizeF shown =
        QSizeF(m_image.size())
            .scaled(box.size(), m_fit == PictureFit::cover ? Qt::KeepAspectRatioByExpanding
                                                           : Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                        shown.width(), shown.height());
    // Widened to whole pixels so that no partly covered edge is lost, then cut to the widget
    // again.
    const QRect shape = box.intersected(target).toAlignedRect().intersected(rect());
    m_faceSize = size();
    m_faceRatio = devicePixelRatioF();
    m_faceOrigin = shape.topLeft();
    if (shape.isEmpty()) {
        m_face = QPixmap();
        return;
    }
    QImage face(QSize(qCeil(shape.width() * m_faceRatio), qCeil(shape.height() * m_faceRatio)),
                QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(m_faceRatio);
    face.fill(Qt::transparent);
    // The picture as a brush over its rounded shape: smooth scaling and antialiased corners.
    QBrush brush(m_image);
    QTransform transform;
    // Maps image pixels to face coordinates. A point is scaled first and then shifted, although
    // the calls stand in the opposite order.
    transform.translate(target.x() - shape.x(), target.y() - shape.y());
    transform.scale(target.width() / m_image.width(), target.height() / m_image.height());
    brush.setTransform(transform);
    QPainter painter(&face);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    const QRectF area = box.intersected(target).translated(-shape.topLeft());
    if (m_radius > 0) {
        painter.drawRoundedRect(area, m_radius, m_radius);
    } else {
        painter.drawRect(area);
    }
    painter.end();
    m_face = QPixmap::fromImage(std::move(face));
}

void NetworkPicture::paintEvent(QPaintEvent*) {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    // Scaled and rounded once per size: a repaint (a scroll step) only copies the face.
    if (m_face.isNull() || m_faceSize != size() ||
        !qFuzzyCompare(m_faceRatio, devicePixelRatioF())) {
        composeFace();
    }
    if (m_face.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(m_faceOrigin, m_face);
}

}  // namespace vorlane
