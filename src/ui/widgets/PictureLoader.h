#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vorlane {

class ApiClient;

enum class PictureFit { cover, contain };

// The program's one network picture loader: downloads through the request pipeline (its
// redirect and bearer rules), decodes at the shown size and keeps a bounded cache shared by every
// view. Pictures never fail loudly: a picture that cannot be had is a null image.
class PictureLoader : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultMaxBytes = qint64(32) << 20;
    static constexpr qint64 kDefaultCacheBytes = qint64(96) << 20;
    static constexpr qint64 kDefaultSourceBytes = qint64(16) << 20;

    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    static PictureLoader& shared();

    // The program's request pipeline; null: no network. Changing it drops the cache, and fetches
    // still running for the previous one deliver nothing.
    void setClient(ApiClient* client);
    ApiClient* client() const;

    // A picture of `url` decoded at most at `size` device pixels (cover or contain; an empty size
    // keeps the picture's own size); a null QImage when it cannot be had. Every size of one
    // address shares one fetch (its bytes are kept for the next size); same address and size
    // share one cache entry.
    QCoro::Task<QImage> load(QString url, QSize size, PictureFit fit);
    // Decodes `bytes` (a picked file's content, or a download) as load() does.
    static QImage decode(const QByteArray& bytes, QSize size, PictureFit fit);

    // A body longer than this fails.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The cache's budget in bytes of decoded pixels; the least recently used go first.
    void setCacheBudget(qint64 bytes);
    qint64 cacheBudget() const { return m_cache.maxCost(); }
    qint64 cachedBytes() const { return m_cache.totalCost(); }
    bool isCached(const QString& url, QSize size, PictureFit fit) const;
    // The budget of the fetched bytes kept for decoding another size, least recently used first.
    void setSourceBudget(qint64 bytes);
    qint64 sourceBytes() const { return m_sources.totalCost(); }
    void clearCache() {
        m_cache.clear();
        m_sources.clear();
    }

    struct Key {
        QString url;
        QSize size;
        PictureFit fit = PictureFit::cover;
        bool operator==(const Key&) const = default;
    };
    struct Fetch;

private:
    QCoro::Task<> runFetch(std::shared_ptr<Fetch> fetch, QString url, QPointer<ApiClient> client,
                           quint64 generation);
    static QCoro::Task<QByteArray> download(QPointer<ApiClient> client, QString url,
                                            qint64 maxBytes);

    QPointer<ApiClient> m_client;
    quint64 m_generation = 0;
    qint64 m_maxBytes = kDefaultMaxBytes;
    QCache<Key, QImage> m_cache;
    QCache<QString, QByteArray> m_sources;
    QHash<QString, std::shared_ptr<Fetch>> m_inFlight;
};

size_t qHash(const PictureLoader::Key& key, size_t seed = 0) noexcept;

// Shows one network picture (or a picked file's bytes) with cover or contain, rounded corners and
// smooth scaling. Takes no space once it failed: its size hint becomes empty and it hides itself
// until it is given another source; callers show their fallback on failedToLoad().
class NetworkPicture : public QWidget {
    Q_OBJECT

public:
    explicit NetworkPicture(QWidget* parent = nullptr);
    ~NetworkPicture() override;

    // Loads through PictureLoader::shared(); the same address again keeps what is there.
    void setUrl(const QString& url);
    // A picked file's content.
    void setBytes(const QByteArray& bytes);
    void setFit(PictureFit fit);
    void setCornerRadius(qreal radius);
    // The shown size in logical pixels; the picture is decoded at it times the pixel ratio.
    void setFixedPictureSize(QSize size);

    const QString& url() const { return m_url; }
    PictureFit fit() const { return m_fit; }
    qreal cornerRadius() const { return m_radius; }
    bool hasPicture() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    bool isLoading() const { return m_loading; }
    // The decoded picture (device pixels), null while loading or after a failure.
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void loaded();
    void failedToLoad();  // callers show their fallback

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Source { none, url, bytes };
    void restart();
    void scheduleLoad();
    void startLoad();
    static QCoro::Task<> loadUrl(QPointer<NetworkPicture> self, quint64 generation, QString url,
                                 QSize size, PictureFit fit);
    void finish(QImage image);
    QSize decodeSize() const;
    void composeFace();

    Source m_source = Source::none;
    QString m_url;
    QByteArray m_bytes;
    PictureFit m_fit = PictureFit::cover;
    qreal m_radius = 0;
    QSize m_pictureSize;
    QImage m_image;
    // The picture as painted: scaled, cropped and rounded for the widget's size.
    QPixmap m_face;
    QSize m_faceSize;
    qreal m_faceRatio = 1;
    QPoint m_faceOrigin;
    quint64 m_generation = 0;
    bool m_loadScheduled = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_hiddenByFailure = false;
};

}  // namespace vorlane
