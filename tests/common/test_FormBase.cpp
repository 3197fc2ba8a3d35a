/*
 * Checks that a T_FrmBase window turns its Traditional Chinese captions into Simplified ones when
 * the global IsCHT flag is false, and leaves them alone when it is true. SampleForm builds one
 * control of several kinds, some deeply nested, and can call FormCreate itself or leave that step
 * to the first show. ExpectConverted then compares the texts for either setting. The flag must be
 * set before the form is built or shown, since the conversion happens at that moment.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/FormBase.h"
#include "common/TextUtil.h"
#include "tests/support/TestSupport.h"

namespace {

// A window whose constructor gives its controls their designer texts.
class SampleForm : public T_FrmBase {
public:
    explicit SampleForm(bool callFormCreate)
    {
        setWindowTitle(QStringLiteral("委託回報"));
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        layout->addWidget(tabs);
        auto* page = new QWidget;
        tabs->addTab(page, QStringLiteral("設定"));
        auto* pageLayout = new QVBoxLayout(page);
        auto* panel = new QFrame(page);
        pageLayout->addWidget(panel);
        auto* panelLayout = new QVBoxLayout(panel);
        deepLabel = new QLabel(QStringLiteral("價格"), panel);
        panelLayout->addWidget(deepLabel);
        edit = new QLineEdit(QStringLiteral("買進"), panel);
        panelLayout->addWidget(edit);

        button = new QPushButton(QStringLiteral("確認"), this);
        check = new QCheckBox(QStringLiteral("當沖"), this);
        combo = new QComboBox(this);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("買進"), QStringLiteral("賣出")});
        // The edit text has to be set after the items, because filling an empty combo box selects
        // its first item. It differs from both items, so the tests can see the edit text handled
        // separately.
        combo->setEditText(QStringLiteral("數量"));
        group = new QGroupBox(QStringLiteral("開啟"), this);
        // The parent is the group box rather than the form, so the conversion has to descend into
        // it.
        radio = new QRadioButton(QStringLiteral("賣出"), group);
        grid = new QTableWidget(1, 2, this);
        grid->setHorizontalHeaderLabels({QStringLiteral("數量"), QStringLiteral("價格")});
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("買進")));
        for (QWidget* w : std::initializer_list<QWidget*>{button, check, combo, group, grid}) layout->addWidget(w);
        // Comes last because the step works on controls that already exist.
        if (callFormCreate) FormCreate();
    }

    // These pointers do not own anything; the controls belong to their Qt parents and go with the
    // form.
    QTabWidget* tabs;
    QLabel* deepLabel;
    QLineEdit* edit;
    QPushButton* button;
    QCheckBox* check;
    QComboBox* combo;
    QGroupBox* group;
    QRadioButton* radio;
    QTableWidget* grid;
};

class FormBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApp();
        // The flag is shared by the whole process, so it is saved here and restored in TearDown
        // for the tests that follow.
        saved_ = GetIsCHT();
    }
    void TearDown() override { SetIsCHT(saved_); }

    static void ExpectConverted(const SampleForm& f, bool simplified)
    {
        // Picks the expected text, so one list of checks serves both settings: with simplified
        // true, the title must read 委托回报, otherwise 委託回報.
        auto t = [simplified](const char* traditional, const char* simple) {
            return QString::fromUtf8(simplified ? simple : traditional);
        };
        EXPECT_EQ(f.windowTitle(), t("委託回報", "委托回报"));
        EXPECT_EQ(f.tabs->tabText(0), t("設定", "设定"));
        EXPECT_EQ(f.deepLabel->text(), t("價格", "价格")); // inside panel, page, tab widget
        EXPECT_EQ(f.button->text(), t("確認", "确认"));
        EXPECT_EQ(f.check->text(), t("當沖", "当冲"));
        EXPECT_EQ(f.group->title(), t("開啟", "开启"));
        EXPECT_EQ(f.radio->text(), t("賣出", "卖出"));
        // Stops this helper if the count is wrong, before items that may not exist are read.
        ASSERT_EQ(f.combo->count(), 2);
        EXPECT_EQ(f.combo->itemText(0), t("買進", "买进"));
        EXPECT_EQ(f.combo->itemText(1), t("賣出", "卖出"));
        EXPECT_EQ(f.grid->horizontalHeaderItem(0)->text(), t("數量", "数量"));
        EXPECT_EQ(f.grid->horizontalHeaderItem(1)->text(), t("價格", "价格"));
        // Cells and edits keep their texts.
        EXPECT_EQ(f.grid->item(0, 0)->text(), QStringLiteral("買進"));
        EXPECT_EQ(f.edit->text(), QStringLiteral("買進"));
    }

private:
    bool saved_ = true;
};

} // namespace

TEST_F(FormBaseTest, TraditionalFlagKeepsEveryText)
{
    SetIsCHT(true);
    SampleForm f(true);
    EXPECT_TRUE(f.FormCreated());
    ExpectConverted(f, false);
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("數量"));
}

TEST_F(FormBaseTest, SimplifiedConvertsCaptionsItemsTitlesAndHeaders)
{
    SetIsCHT(false);
    SampleForm f(true);
    ExpectConverted(f, true);
    // The edit text is converted before the items, which keep their count.
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("数量"));
}

TEST_F(FormBaseTest, WindowThatDoesNotCallTheBaseStepIsConvertedWhenShown)
{
    SetIsCHT(false);
    SampleForm f(false);
    EXPECT_FALSE(f.FormCreated());
    // Until the first show the window still carries its original texts, although the flag is
    // already false.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("委託回報"));
    f.show();
    EXPECT_TRUE(f.FormCreated());
    ExpectConverted(f, true);
    f.hide();
    // Once only: showing again converts nothing further.
    f.button->setText(QStringLiteral("確認"));
    f.show();
    EXPECT_EQ(f.button->text(), QStringLiteral("確認"));
}
