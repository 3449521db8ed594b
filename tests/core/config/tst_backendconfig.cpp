/*
 * Pins down when a BackendConfig counts as configured and how it joins its base address with a
 * path, a query or a media reference. Most cases are tables: a slot ending in _data adds rows, and
 * QTest runs the slot of the same name once per row, with QFETCH reading the columns by name.
 * resolve() places a path below the base, while resolveMediaUrl() treats its input as a URL
 * reference that may replace part or all of the base. Results are compared as encoded text, so a
 * change in escaping fails a row.
 */
#include "core/config/BackendConfig.h"
#include "core/errors/VorlaneError.h"

#include <QTest>

using namespace vorlane;

namespace {
// Sets just the address and the client id; the other fields keep the values of a
// default-constructed config.
BackendConfig withBase(const QString& base) {
    BackendConfig c;
    c.apiBaseUrl = base;
    c.oauthClientId = QStringLiteral("vorlane-client");
    return c;
}
// The path /api/admin makes it visible whether a result keeps, shortens or replaces the base path.
const QString kBase = QStringLiteral("https://api.example.com/api/admin");
}  // namespace

class TestBackendConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildDefaults() {
        const auto& c = BackendConfig::fromBuild();
        QCOMPARE(c.oauthScope, QStringLiteral("server"));
        QCOMPARE(c.ttsModel, QStringLiteral("doubao-tts"));
        // QString equality treats null and empty alike, so either form of a missing secret passes.
        QCOMPARE(c.oauthClientSecret, QString());
        QCOMPARE(c.requestTimeout, std::chrono::milliseconds(120000));
    }

    void configured_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("backend");
        QTest::addColumn<bool>("oauth");
        QTest::newRow("both") << kBase << "vorlane-client" << true << true;
        // A space and a tab: whitespace alone counts as not set.
        QTest::newRow("blank base") << " \t"
                                    << "vorlane-client" << false << true;
        QTest::newRow("blank client") << kBase << "  " << true << false;
        // Being configured only asks for text that is not blank. Whether the address can be parsed
        // is found out later, in resolve().
        QTest::newRow("unparsable base still counts") << "::nonsense"
                                                      << "x" << true << true;
    }
    void configured() {
        QFETCH(QString, base);
        QFETCH(QString, client);
        QFETCH(bool, backend);
        QFETCH(bool, oauth);
        BackendConfig c;
        c.apiBaseUrl = base;
        c.oauthClientId = client;
        QCOMPARE(c.isConfigured(), backend);
        QCOMPARE(c.isOAuthConfigured(), oauth);
        QCOMPARE(c.isApplicationConfigured(), backend && oauth);
    }

    void resolve_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << kBase << "/appUserExtend/info"
                               << "https://api.example.com/api/admin/appUserExtend/info";
        QTest::newRow("no leading slash") << kBase << "appUserExtend/info"
                                          << "https://api.example.com/api/admin/appUserExtend/info";
        // Each run of slashes shrinks to one, but the slash at the end is kept.
        QTest::newRow("slash runs collapse") << kBase << "//a///b/"
                                             << "https://api.example.com/api/admin/a/b/";
        QTest::newRow("base with trailing slash") << kBase + "/"
                                                  << "/x"
                                                  << "https://api.example.com/api/admin/x";
        QTest::newRow("port and user kept") << "http://u@127.0.0.1:8080/api/admin"
                                            << "x"
                                            << "http://u@127.0.0.1:8080/api/admin/x";
        QTest::newRow("base query and fragment dropped") << kBase + "?a=1#f"
                                                         << "x"
                                                         << "https://api.example.com/api/admin/x";
        // The space becomes %20 and the Chinese character its three UTF-8 bytes. The existing %2F
        // is neither decoded into a path separator nor escaped again as %252F.
        QTest::newRow("escapes kept, others encoded")
            << kBase << "/a b/%2F/报"
            << "https://api.example.com/api/admin/a%20b/%2F/%E6%8A%A5";
        QTest::newRow("blank base trimmed") << "  " + kBase + " "
                                            << "x"
                                            << "https://api.example.com/api/admin/x";
    }
    void resolve() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // toEncoded() keeps the percent escapes that a display form of the URL could hide.
        QCOMPARE(QString::fromUtf8(withBase(base).resolve(path).toEncoded()), expected);
    }

    void resolveQuery_data() {
        // An index into the maps array of resolveQuery(), so the rows and that array must stay in
        // step.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        // The null entry a vanishes, numbers and booleans become plain text, and the space in "x
        // y" becomes a plus sign.
        QTest::newRow("null dropped, text forms") << 0 << "b=1&c=true&d=x+y";
        QTest::newRow("only null gives no query") << 1 << "";
        QTest::newRow("empty value is the bare key") << 2 << "k";
        // Inside a value, &, = and + must be escaped or they would read as separators or a space.
        // The order q, f, n shows that entries are not sorted by key.
        QTest::newRow("escapes") << 3 << "q=a%26b%3Dc%2B%E4%B8%AD~-._&f=0.5&n=-3";
    }
    void resolveQuery() {
        QFETCH(int, which);
        QFETCH(QString, expected);
        const QueryMap maps[] = {
            {{"a", nullptr}, {"b", 1}, {"c", true}, {"d", "x y"}},
            {{"a", nullptr}},
            {{"k", ""}},
            {{"q", "a&b=c+中~-._"}, {"f", 0.5}, {"n", -3}},
        };
        const QUrl url = withBase(kBase).resolve(QStringLiteral("/p"), maps[which]);
        QCOMPARE(QString::fromUtf8(url.query(QUrl::FullyEncoded).toUtf8()), expected);
        // A URL ending in a bare question mark has an empty query but still reports one, so
        // comparing the text alone would miss it.
        QCOMPARE(url.hasQuery(), !expected.isEmpty());
        QCOMPARE(url.path(), QStringLiteral("/api/admin/p"));
    }

    void resolveFailures_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("error");
        // A blank base is a state error, whereas the other rows have text that is no usable
        // address and give a format error.
        QTest::newRow("empty") << "   "
                               << "StateException: Backend is not configured. Set "
                                  "VORLANE_API_BASE_URL at build time.";
        // The message quotes the base as it was given, with its outer blanks, although resolve()
        // trims them before use.
        QTest::newRow("no scheme")
            << " example.com/api "
            << "FormatException: Invalid VORLANE_API_BASE_URL:  example.com/api ";
        QTest::newRow("no host")
            << "file:///api/admin"
            << "FormatException: Invalid VORLANE_API_BASE_URL: file:///api/admin";
        // Port numbers end at 65535.
        QTest::newRow("bad port")
            << "http://h:99999/x"
            << "FormatException: Invalid VORLANE_API_BASE_URL: http://h:99999/x";
    }
    void resolveFailures() {
        QFETCH(QString, base);
        QFETCH(QString, error);
        try {
            withBase(base).resolve(QStringLiteral("/x"));
            QFAIL("resolve did not fail");
        } catch (const VorlaneError& e) {
            // The text begins with the name of the exception type, so this also checks which type
            // was thrown, though the catch names only the base class.
            QCOMPARE(e.toString(), error);
        }
    }

    void resolveMediaUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << kBase << "  \t"
                               << "";
        // A leading slash replaces the whole base path, so /api/admin is gone. The next row has no
        // slash and stays below it.
        QTest::newRow("root path") << kBase << "  /files/a.png "
                                   << "https://api.example.com/files/a.png";
        QTest::newRow("relative") << kBase << "files/a.png"
                                  << "https://api.example.com/api/admin/files/a.png";
        QTest::newRow("query only") << kBase << "?x=1"
                                    << "https://api.example.com/api/admin/?x=1";
        // The base counts as a folder, /api/admin/, so going up one level gives /api/.
        QTest::newRow("parent") << kBase << "../x.png"
                                << "https://api.example.com/api/x.png";
        // Two leading slashes name a new host; only the https scheme comes from the base.
        QTest::newRow("network path") << kBase << "//cdn.example.org/a.png"
                                      << "https://cdn.example.org/a.png";
        // Scheme and host become lower case, the default port 80 is dropped, and %7e turns into
        // the plain tilde it stands for.
        QTest::newRow("absolute normalised") << kBase << "HTTP://CDN.Example.org:80/a%7e.png"
                                             << "http://cdn.example.org/a~.png";
        QTest::newRow("https default port") << kBase << "https://h.example:443/x"
                                            << "https://h.example/x";
        QTest::newRow("other port kept") << kBase << "https://h.example:8443/x"
                                         << "https://h.example:8443/x";
        QTest::newRow("data uri") << kBase << "data:image/png;base64,AAAA"
                                  << "data:image/png;base64,AAAA";
        QTest::newRow("spaces encoded") << kBase << "files/a b.png"
                                        << "https://api.example.com/api/admin/files/a%20b.png";
        // %20 is a valid escape and stays. In %zz no hex digits follow, so the percent sign itself
        // is escaped as %25.
        QTest::newRow("stray percent beside escapes")
            << kBase << "files/a%20b%zz.png"
            << "https://api.example.com/api/admin/files/a%20b%25zz.png";
        QTest::newRow("stray percent at the end")
            << kBase << "https://cdn.example.org/%E4%B8%AD/100%"
            << "https://cdn.example.org/%E4%B8%AD/100%25";
        // The same repair inside a query: the lone percent before & becomes %25, while %2F and %3D
        // stay as they are.
        QTest::newRow("stray percent in the query")
            << kBase << "/files/a.png?name=%2Fx%&n=%3D"
            << "https://api.example.com/files/a.png?name=%2Fx%25&n=%3D";
        // Without a base the trimmed input comes back as it is, where resolve() would throw.
        QTest::newRow("unconfigured") << ""
                                      << " files/a.png "
                                      << "files/a.png";
    }
    void resolveMediaUrl() {
        QFETCH(QString, base);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(withBase(base).resolveMediaUrl(input), expected);
    }

    void resolveMediaUrlInvalid() {
        // The bracket of the IPv6 host is never closed, so the input cannot be parsed and has to
        // throw, not yield an empty string.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 withBase(kBase).resolveMediaUrl(QStringLiteral("http://[::1/x")));
    }
};

QTEST_GUILESS_MAIN(TestBackendConfig)
#include "tst_backendconfig.moc"
