// A folder repository that hands out a prepared tree and accepts every change without keeping it.
#pragma once

#include "features/projects/domain/ProjectRepository.h"

#include <algorithm>

namespace vorlane::bench {

class StaticFolders final : public ProjectRepository {
public:
    explicit StaticFolders(QList<ConversationFolderDto> tree) : m_tree(std::move(tree)) {}
    bool holdsUserData() const override { return true; }
    // Nothing is offered before a load: the tree comes only from folders().
    QList<ConversationFolderDto> initialFolders() const override { return {}; }
    std::optional<QCoro::Task<QList<ConversationFolderDto>>> folders() override { return tree(); }
    QCoro::Task<QList<ConversationFolderDto>> tree() {
        // Hands out a copy, so m_tree stays whole for later loads.
        co_return QList<ConversationFolderDto>(m_tree);
    }
    QCoro::Task<ConversationFolderDto> create(QString, std::optional<QString>) override {
        co_return ConversationFolderDto{};
    }
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> setPinned(QString, bool) override { co_return; }
    std::optional<QCoro::Task<>> sort(QString, QString, QString) override { return done(); }
    std::optional<QCoro::Task<>> moveSession(QString, std::optional<QString>) override {
        return done();
    }
    std::optional<QCoro::Task<QList<ProjectSessionItem>>> searchSessions(
        QString, std::optional<QString>, std::optional<QString>) override {
        return noSessions();
    }

private:
    // std::optional is no coroutine type, so the methods that return an optional task stay plain
    // functions and wrap a task made by these helpers.
    static QCoro::Task<> done() { co_return; }
    static QCoro::Task<QList<ProjectSessionItem>> noSessions() { co_return {}; }
    QList<ConversationFolderDto> m_tree;
};

// `count` folders: ten top-level projects, each with children and grandchildren (three levels).
inline QList<ConversationFolderDto> folderTree(int count) {
    QList<ConversationFolderDto> roots;
    // Counts folders over all roots, which keeps the ids unique and gives each later folder a
    // sortOrder one lower: f0 has 1000, f1 has 999.
    int made = 0;
    const auto folder = [&made](const QString& parent) {
        ConversationFolderDto f;
        f.id = QStringLiteral("f%1").arg(made);
        f.folderName = QStringLiteral("项目 %1").arg(made);
        f.sortOrder = 1000 - made;
        f.parentId = parent;
        ++made;
        return f;
    };
    // At least 1, so a count below ten still gives that many lone roots. With 100, each root gets
    // 10 folders counting itself: four children with one grandchild each, then a fifth child
    // without.
    const int perRoot = std::max(1, count / 10);
    for (int r = 0; r < 10 && made < count; ++r) {
        ConversationFolderDto root = folder(QString());
        int inRoot = 1;
        while (inRoot < perRoot && made < count) {
            ConversationFolderDto child = folder(root.id);
            ++inRoot;
            if (inRoot < perRoot && made < count) {
                child.children.append(folder(child.id));
                ++inRoot;
            }
            // append stores a copy, so the child must have its grandchild before this.
            root.children.append(child);
        }
        roots.append(root);
    }
    return roots;
}

}  // namespace vorlane::bench
