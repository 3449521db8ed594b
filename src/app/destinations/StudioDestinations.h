#pragma once

#include "app/shell/Destination.h"
#include "features/employees/domain/GenerationJob.h"

#include <QPointer>

namespace vorlane {

class ChatController;
class DownloadController;
class FileDownloadService;
class GenerationController;
class MusicController;
class PptController;
class ProjectController;

// The image or the video studio: its jobs as history rows, renamed and deleted by id.
class GenerationDestination final : public Destination {
    Q_OBJECT

public:
    GenerationDestination(GenerationController& controller, GenerationKind kind,
                          DownloadController* downloads = nullptr);
    static DestinationTile sidebarTile(GenerationKind kind);

    bool renamesHistory() const override { return true; }
    void selectHistory(const QString& id) override;
    void renameHistory(const QString& id, const QString& title) override;
    void deleteHistory(const QString& id) override;
    void enter() override;
    // The studio page of the kind: a new one for every visit.
    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    QList<SidebarHistoryEntry> readEntries() const override;
    DestinationText readMessage() const override;

private:
    GenerationController& m_controller;
    GenerationKind m_kind;
    QPointer<DownloadController> m_downloads;
};

// The music studio: its tasks as history rows, without rename.
class MusicDestination final : public Destination {
    Q_OBJECT

public:
    MusicDestination(MusicController& controller, FileDownloadService& downloads);
    static DestinationTile sidebarTile();

    void selectHistory(const QString& id) override;
    void deleteHistory(const QString& id) override;
    void enter() override;
    // The music studio page.
    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    QList<SidebarHistoryEntry> readEntries() const override;
    DestinationText readMessage() const override;

private:
    MusicController& m_controller;
    FileDownloadService& m_downloads;
};

// The slides studio.
class PptDestination final : public Destination {
    Q_OBJECT

public:
    PptDestination(PptController& controller, DownloadController& downloads);
    static DestinationTile sidebarTile();
    void enter() override;
    // The slides studio page.
    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    DestinationText readMessage() const override;

private:
    PptController& m_controller;
    DownloadController& m_downloads;
};

// The download list, loaded again each time it is chosen.
class DownloadsDestination final : public Destination {
    Q_OBJECT

public:
    explicit DownloadsDestination(DownloadController& controller);
    static DestinationTile sidebarTile();
    void enter() override;
    // The download manager page.
    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    DestinationText readMessage() const override;

private:
    DownloadController& m_controller;
};

// The open project's conversations; one opens in the chat.
class ProjectsDestination final : public Destination {
    Q_OBJECT

public:
    ProjectsDestination(ProjectController& controller, ChatController& chat);
    static DestinationTile sidebarTile();

    WorkspacePage* createPage(const PageShell& shell) override;

protected:
    DestinationText readMessage() const override;

private:
    ProjectController& m_controller;
    ChatController& m_chat;
};

}  // namespace vorlane
