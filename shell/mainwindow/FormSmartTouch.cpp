/*
 * Writes a fixed sample order as XML into a string and shows it in a message box when the button
 * is clicked; nothing is sent or saved. The form only connects its button to that function.
 */
#include "shell/mainwindow/FormSmartTouch.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QXmlStreamWriter>
#include "shell/mainwindow/Prompts.h"

QString SmartTouchSampleXml()
{
    static const char* const ord[][2] = {
        {"sys_code", "X0"},   {"request_no", ""},  {"gate_func", ""}, {"branch_id", "001"}, {"cust_id", "A001"},
        {"stock_no", "2330"}, {"act", "A"},        {"apcode", "1"},   {"buysell", "B"},     {"trade", "0"},
        {"price_flag", "0"},  {"od_price", "100"}, {"od_qty", "2"},   {"bs_flag", "R"},
    };
    static const char* const item[][2] = {{"commodity", "1234"}, {"baseprice", "2"}, {"price", "32"}, {"compare", "1"}};
    constexpr int kConditions = 6;

    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("smarttouch"));
    xml.writeStartElement(QStringLiteral("ord"));
    // Attributes can only be written directly after their start element, before any child or end.
    // An empty value still gives an attribute, such as request_no="".
    for (const auto& [name, value] : ord) xml.writeAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("conditions"));
    // The values do not depend on i, so the six conditions are identical.
    for (int i = 0; i < kConditions; ++i) {
        xml.writeStartElement(QStringLiteral("priceitem"));
        for (const auto& [name, value] : item)
            xml.writeAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // Closes "smarttouch", in which "ord" and "conditions" are siblings.
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

TfrmSmartTouch::TfrmSmartTouch(QWidget* owner) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("frmSmartTouch"));
    btn_test = new QPushButton(QStringLiteral("btn_test"), this);
    connect(btn_test, &QPushButton::clicked, this, &TfrmSmartTouch::btn_testClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(btn_test);
    layout->addStretch();
    resize(240, 120);
    FormCreate();
}

// Released first, so frmSmartTouch() no longer leads here while the base class deletes the child
// widgets.
TfrmSmartTouch::~TfrmSmartTouch() { instanceSlot_.Reset(); }

void TfrmSmartTouch::btn_testClick() { Prompts().ShowMessage(SmartTouchSampleXml()); }
