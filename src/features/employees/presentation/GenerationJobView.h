#pragma once

#include "features/employees/presentation/GenerationResult.h"
#include "ui/theme/Themed.h"

#include <QWidget>

namespace vorlane {

class FileDownloadService;
class GenerationMediaFrame;
class GenerationPromptText;
class SmoothScrollController;
class SmoothSingleChildScrollView;

// A job's result page: the prompt under its heading, then the media frame with its shadow,
// scrolled down by 117 px when a finished picture shows.
class GenerationJobView : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int contentWidth = 732;
    static constexpr int pictureOffset = 117;

    GenerationJobView(FileDownloadService* downloads, QWidget* parent = nullptr);

    void setResult(const GenerationResult& result);
    GenerationMediaFrame* frame() const { return m_frame; }
    SmoothSingleChildScrollView* scrollView() const { return m_scroll; }
    SmoothScrollController* scrollController() const { return m_controller; }
    GenerationPromptText* promptText() const { return m_prompt; }

protected:
    void themeChanged() override;

private:
    QWidget* m_bar = nullptr;
    SmoothScrollController* m_controller = nullptr;
    SmoothSingleChildScrollView* m_scroll;
    GenerationPromptText* m_prompt;
    GenerationMediaFrame* m_frame;
    GenerationResult m_result;
    bool m_hasResult = false;
};

}  // namespace vorlane
