/*
 * Gives assistive technology access to painted chat text through Qt's accessibility framework.
 * Once the factory is installed, Qt offers it widgets by class name, and it builds an interface
 * for answers and user bubbles. Both share a base that serves the text as read-only static text,
 * fetched from the widget whenever it is asked for. An answer also creates child interfaces for
 * its links on demand. These have no QObject behind them, so the answer registers them by id and
 * deletes them itself. A link finds its data by index when queried, so it follows changes to the
 * answer.
 */
#include "features/chat/presentation/MessageAccessibility.h"

#include "features/chat/presentation/SimpleMarkdown.h"
#include "features/chat/presentation/UserBubble.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace vorlane {

namespace {

// A widget that paints its text, read as static text: the text is its value, and its name unless
// the widget has an accessible name of its own. No caret and no selection are exposed.
class PaintedTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PaintedTextAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText) {}

    virtual QString plainText() const = 0;

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? plainText() : name;
            }
            case QAccessible::Value:
                return plainText();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must happen before the pointer becomes a void*: with two base classes the text
        // interface sits at a different address than the widget interface, and the caller
        // reinterprets the result without any adjustment.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Out-of-range offsets are clamped instead of rejected, and the end is never before the start.
    // With five characters, (2, 99) becomes 2 to 5 and returns three characters, while (4, 1)
    // becomes 4 to 4 and returns an empty string.
    QString text(int startOffset, int endOffset) const override {
        const QString all = plainText();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end = std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // Counted in UTF-16 units, the same unit the offsets of text() use, so a character outside the
    // basic plane counts as two.
    int characterCount() const override { return int(plainText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports an empty range at the offset and no attributes, so no formatting is exposed.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }
};

class UserBubbleAccessible final : public PaintedTextAccessible {
public:
    explicit UserBubbleAccessible(UserBubble* bubble) : PaintedTextAccessible(bubble) {}
    QString plainText() const override { return static_cast<UserBubble*>(widget())->text(); }
};

class MarkdownAccessible;

// One link of an answer, by its place among the answer's links: its label is its name, its
// address its value and description, and pressing it hands both to the answer's link handler,
// the path a click takes, which decides what may be opened.
class MarkdownLinkAccessible final : public QAccessibleInterface,
                                     public QAccessibleActionInterface {
public:
    MarkdownLinkAccessible(SimpleMarkdown* markdown, int index)
        : m_markdown(markdown), m_index(index) {}

    // Turns false when the widget is destroyed or the answer shrinks so far that this index has no
    // link, even though the interface object itself still exists.
    bool isValid() const override { return m_markdown && link().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        // There is no QObject from which Qt could derive a window, so the answer's own interface
        // supplies it.
        return m_markdown ? QAccessible::queryAccessibleInterface(m_markdown)->window() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_markdown ? QAccessible::queryAccessibleInterface(m_markdown) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const auto shown = link();
        if (!shown) return {};
        switch (t) {
            case QAccessible::Name:
                return shown->label;
            case QAccessible::Value:
            case QAccessible::Description:
                return shown->url;
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto shown = link();
        if (!shown || !m_markdown) return {};
        QRect united;
        // A link that wraps has several rectangles, and the result is their bounding box. For
        // 50x20 at (200, 0) and 80x20 at (0, 20) that is 250x40 at (0, 0). Only the corner needs
        // mapping to the screen, as the size stays the same.
        for (const QRect& r : shown->rects) united |= r;
        return QRect(m_markdown->mapToGlobal(united.topLeft()), united.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.linked = true;
        s.focusable = true;
        s.invisible = !m_markdown || !m_markdown->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        // The press action is offered only while a handler is set, so an answer without one shows
        // its links as not pressable.
        return m_markdown && m_markdown->linkHandler() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action != pressAction() || !m_markdown) return;
        // Looked up at the moment of the press and held by value, so the label and address stay
        // usable even if the handler changes the answer while it runs.
        const auto shown = link();
        // A copy: the handler may replace itself.
        const SimpleMarkdown::LinkHandler handler = m_markdown->linkHandler();
        if (shown && handler) handler(shown->label, shown->url);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Fetches the link list afresh and returns a copy. The result is empty once the widget is gone
    // or the index is past the end, and callers must check for that.
    std::optional<SimpleMarkdown::TextLink> link() const {
        if (!m_markdown) return std::nullopt;
        const QList<SimpleMarkdown::TextLink> links = m_markdown->textLinks();
        if (m_index >= links.size()) return std::nullopt;
        return links.at(m_index);
    }

    QPointer<SimpleMarkdown> m_markdown;
    int m_index;
};

// An answer: its plain text, and its links as its children. A child interface is made for a
// link the first time it is asked for and kept while the answer has that many links.
class MarkdownAccessible final : public PaintedTextAccessible {
public:
    explicit MarkdownAccessible(SimpleMarkdown* markdown) : PaintedTextAccessible(markdown) {}
    ~MarkdownAccessible() override {
        // The children have no QObject whose destruction would make Qt drop them, so they have to
        // be deleted here by id.
        for (const QAccessible::Id id : m_links) QAccessible::deleteAccessibleInterface(id);
    }

    QString plainText() const override { return markdown()->plainText(); }

    int childCount() const override { return int(markdown()->textLinks().size()); }
    // Keeps position i of m_links equal to link i. Surplus entries are dropped first, then the
    // range is checked, then missing entries are added in order: with one entry present, asking
    // for index 3 creates 1, 2 and 3. It is const for Qt, which is why m_links is mutable.
    QAccessibleInterface* child(int index) const override {
        const int count = childCount();
        trimTo(count);
        if (index < 0 || index >= count) return nullptr;
        while (int(m_links.size()) <= index) {
            auto* link = new MarkdownLinkAccessible(markdown(), int(m_links.size()));
            m_links.push_back(QAccessible::registerAccessibleInterface(link));
        }
        return QAccessible::accessibleInterface(m_links[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searches only the interfaces already created and creates none itself, so a link that was
        // never asked for cannot be found here.
        for (size_t i = 0; i < m_links.size(); ++i) {
            if (QAccessible::accessibleInterface(m_links[i]) == child) return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = markdown()->mapFromGlobal(QPoint(x, y));
        const QList<SimpleMarkdown::TextLink> links = markdown()->textLinks();
        for (qsizetype i = 0; i < links.size(); ++i) {
            // Tests the separate rectangles, not their bounding box, so a point beside a wrapped
            // link does not count as a hit.
            for (const QRect& r : links.at(i).rects) {
                if (r.contains(at)) return child(int(i));
            }
        }
        return nullptr;
    }

private:
    SimpleMarkdown* markdown() const { return static_cast<SimpleMarkdown*>(widget()); }
    // Links the answer no longer has lose their interfaces.
    void trimTo(int count) const {
        while (int(m_links.size()) > count) {
            // Removing from the back leaves the remaining positions, and with them the link
            // indexes, unchanged.
            QAccessible::deleteAccessibleInterface(m_links.back());
            m_links.pop_back();
        }
    }

    mutable std::vector<QAccessible::Id> m_links;
};

QAccessibleInterface* messageAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // Qt passes the meta-object's class name, which includes the namespace. The match is what
    // justifies the static_cast, so renaming or moving either class requires changing its string
    // too.
    if (className == QLatin1String("vorlane::SimpleMarkdown"))
        return new MarkdownAccessible(static_cast<SimpleMarkdown*>(object));
    if (className == QLatin1String("vorlane::UserBubble"))
        return new UserBubbleAccessible(static_cast<UserBubble*>(object));
    // A null result lets Qt go on to other factories or its own default for the widget.
    return nullptr;
}

}  // namespace

void installMessageAccessibility() {
    // A function-local static is initialised once, so later calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(messageAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace vorlane
