// The frequently asked questions, on white, with links to the maker's pages.
// Shown from the Help menu, or once after the first opened output, when it
// also says that it shows only once.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

#include <QFont>

class HyperLink;

class CDlgShowFAQ : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CDlgShowFAQ(QWidget* parent = nullptr);

    QFont m_normalFont;
    QFont m_boldFont;
    HyperLink* m_links[7] = {};  // 1168, 1169, 1171 .. 1175
    int m_shownFromMenu = 1;

protected:
    void OnInitDialog() override;

private:
    void OnCtlColor();
    // Puts each "Learn More" after the last word of its answer and moves
    // what follows down where the program's fonts need more lines than the
    // template gave, so that no text lies over another.
    void PlaceLinks();
};
