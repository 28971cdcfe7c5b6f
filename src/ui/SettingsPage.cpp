// A list's item index is the stored number.

#include "ui/SettingsPage.h"

#include <QFileDialog>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "alert/AlertSwitch.h"
#include "app/AppState.h"
#include "history/HistoryStore.h"
#include "history/PgHistoryStore.h"
#include "settings/CommandLinePreview.h"
#include "settings/StoredSettings.h"
#include "state/ColumnTable.h"
#include "text/Convert.h"
#include "text/Errors.h"
#include "text/TextHelpers.h"
#include "ui/Form1.h"
#include "ui/Named.h"
#include "ui/TextDecode.h"

namespace k32 {

namespace {

// The sort fields 0..6 and the column codes 0..9, in the order of their numbers.
QStringList SortItems() {
    // Item f is the sort name of sort field f, so a combo index taken from this list is the Sort
    // number itself, and a stored Sort number picks its item directly.
    QStringList items;
    for (int f = 0; f < static_cast<int>(kSortFields); ++f)
        items << QString::fromLatin1(ColumnOfSortField(f)->sortName);
    return items;
}
// Item i is the settings name of column code i, so a slot combo's index equals the code kept in
// ColumnFieldCode; the ten items match the 0..9 range that SettingsToControls accepts.
QStringList ColumnItems() {
    QStringList items;
    for (int i = 0; i < 10; ++i)
        items << QString::fromLatin1(ColumnOfCodeIndex(i).settingsName);
    return items;
}
// Built once at static initialisation and shared by the sort combo and every slot combo;
// SettingsToControls also takes kSortItems.size() as the bound of a valid stored Sort.
const QStringList kSortItems = SortItems();
const QStringList kColumnItems = ColumnItems();
// The CSV header choices are matched by text, not by index: SettingsToControls looks the stored
// text up here, and ControlsToSettings stores the chosen item's text back.
const QStringList kCaptionPlacements = {"Header", "Footer", "Disabled"};

// A read-only caption box in the system's light 3D colour.
QLineEdit* CaptionBox(QWidget* parent, const QString& name, const QString& caption) {
    // The base takes the Midlight colour so the box reads as a label rather than an input; with no
    // focus, the Tab key skips every caption; 23 is the height given to the other row controls as
    // well.
    auto* box = Named<QLineEdit>(parent, name);
    box->setText(caption);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Midlight));
    box->setPalette(p);
    box->resize(box->width(), 23);
    return box;
}

// The items are added before any index is chosen, so a new combo shows item 0 until
// SettingsToControls sets the stored choice.
QComboBox* PickList(QWidget* parent, const QString& name, const QStringList& items) {
    auto* combo = Named<QComboBox>(parent, name);
    combo->addItems(items);
    combo->resize(combo->width(), 23);
    return combo;
}

// Slots are numbered from 1 with two digits: prefix "EditSettingsC" with slot 0 gives
// "EditSettingsC01", and slot 9 gives "EditSettingsC10".
QString SlotName(const char* prefix, std::size_t slot) {
    return QString::asprintf("%s%02d", prefix, static_cast<int>(slot + 1));
}

// A number box's text as a setting: digits only (the empty text giving 0) that fit in 32 bits.
bool NumberBoxValue(const QString& text, std::uint32_t& value) {
    // Only digits pass, so signs, spaces and points are refused. The prepended "0" lets the empty
    // box convert as "0" to 0, while "42" becomes "042", still 42. A KestramaError from the
    // conversion, such as for a number too large for 32 bits, becomes false instead of reaching
    // the caller.
    const std::string digits = text.toStdString();
    if (!IsAllDigits(digits))
        return false;
    try {
        value = StrToUInt32("0" + digits);
        return true;
    } catch (const KestramaError&) {
        return false;
    }
}

// Valid text takes the application palette's base colour for this widget again, so a box that was
// red returns to normal as soon as its text is valid.
void SetBoxColour(QLineEdit* box, bool valid) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base,
               valid ? QApplication::palette(box).color(QPalette::Base) : QColor(255, 0, 0));
    box->setPalette(p);
}

}  // namespace

// The controls must exist before ConnectHandlers takes their addresses; nothing is placed until
// the window calls LayoutControls.
SettingsPage::SettingsPage(AppState& state, QWidget* parent) : QFrame(parent), state(state) {
    setObjectName("PanelSettings");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    CreateControls();
    ConnectHandlers();
}

void SettingsPage::CreateControls() {
    // The rows and the column block lie on a page of their own in a scroll area: on a low window
    // (800 x 600) the last rows scroll into view rather than run under the command line.
    SettingsRowsArea = Named<QScrollArea>(this, "SettingsRowsArea");
    SettingsRowsArea->setFrameShape(QFrame::NoFrame);
    SettingsRowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget on the next line gives it to the scroll area, which then
    // owns it.
    SettingsRows = new QWidget;
    SettingsRows->setObjectName("SettingsRows");
    SettingsRowsArea->setWidget(SettingsRows);
    // The tab's own background shows through, as on the other tabs.
    SettingsRowsArea->viewport()->setAutoFillBackground(false);
    SettingsRows->setAutoFillBackground(false);
    // Everything created on page scrolls; the buttons and the command line are created on this
    // frame instead, so they stay in place below.
    QWidget* page = SettingsRows;
    EditSort = CaptionBox(page, "EditSort", "Sort by item");
    EditSortDir = CaptionBox(page, "EditSortDir", "Sort direction");
    EditDebug = CaptionBox(page, "EditDebug", "Debug mode");
    EditCSV = CaptionBox(page, "EditCSV", "CSV Seperator");
    EditDecSep = CaptionBox(page, "EditDecSep", "Thousand Seperator");
    EditCSVHeader = CaptionBox(page, "EditCSVHeader", "CSV Header");
    EditSettingsTopLabel = CaptionBox(page, "EditSettingsTopLabel", "Top items:");
    EditSettingsValue = CaptionBox(page, "EditSettingsValue", "Above items: Size");
    EditKeepHistory = CaptionBox(page, "EditKeepHistory", "Keep history");
    EditHistoryFile = CaptionBox(page, "EditHistoryFile", "History database");
    CheckBoxKeepHistory = Named<QCheckBox>(page, "CheckBoxKeepHistory");
    CheckBoxKeepHistory->resize(CheckBoxKeepHistory->width(), 23);
    EditHistoryFileEdit = Named<QLineEdit>(page, "EditHistoryFileEdit");
    EditHistoryFileEdit->resize(EditHistoryFileEdit->width(), 23);
    // The placeholder shows the default database while the box is empty, the case in which the
    // default is used.
    EditHistoryFileEdit->setPlaceholderText(QString::fromStdString(DefaultHistoryFile()));
    EditHistoryFileEdit->setToolTip(
        "The history database: a file, empty for the default one, or a PostgreSQL connection "
        "string without a password");
    ButtonHistoryBrowse = Named<QPushButton>(page, "ButtonHistoryBrowse");
    ButtonHistoryBrowse->setText("...");
    // The monitoring rows: a caption and a line edit each, the edit named after the caption.
    const auto captionedEdit = [page](QLineEdit*& caption, QLineEdit*& edit, const QString& name,
                                      const QString& text, const QString& toolTip) {
        // The caption and the edit are written back through the reference parameters; the edit is
        // named after the caption plus "Edit", e.g. "EditMetricsFile" gives "EditMetricsFileEdit".
        caption = CaptionBox(page, name, text);
        edit = Named<QLineEdit>(page, name + "Edit");
        edit->resize(edit->width(), 23);
        edit->setToolTip(toolTip);
    };
    captionedEdit(EditMetricsFile, EditMetricsFileEdit, "EditMetricsFile", "Metrics file",
                  "The run's figures for a metrics collector (Prometheus text format), replaced "
                  "by every run; empty for none");
    captionedEdit(EditMetricsMailboxes, EditMetricsMailboxesEdit, "EditMetricsMailboxes",
                  "Metrics mailboxes",
                  "At most this many mailboxes near their limit are listed in the metrics file, "
                  "besides every mailbox in red or amber");
    EditMetricsFullname = CaptionBox(page, "EditMetricsFullname", tr("Metrics full names"));
    CheckBoxMetricsFullname = Named<QCheckBox>(page, "CheckBoxMetricsFullname");
    CheckBoxMetricsFullname->resize(CheckBoxMetricsFullname->width(), 23);
    CheckBoxMetricsFullname->setToolTip(
        tr("Label the mailboxes in the metrics file with their full names as well as their "
           "usernames; full names are personal data that the metrics collector then keeps"));
    captionedEdit(EditAlertAddresses, EditAlertAddressesEdit, "EditAlertAddresses",
                  "Alert e-mail to",
                  "After a run recorded in the history, an e-mail to these addresses (separated "
                  "by commas) when mailboxes entered amber or red or came near their limit; empty "
                  "for none");
    // The upper bound in the tooltip is read from kMaxAlertDays, the same limit that
    // ControlsToSettings enforces.
    captionedEdit(EditAlertDays, EditAlertDaysEdit, "EditAlertDays", "Alert days",
                  "The alert names a mailbox whose projected days to its limit fell to this many "
                  "or fewer (0 to " +
                      QString::number(kMaxAlertDays) + ")");
    captionedEdit(EditAlertFrom, EditAlertFromEdit, "EditAlertFrom", tr("Alert e-mail from"),
                  tr("The alert's sender, to which replies and bounces go; empty for the user "
                     "the run runs as"));

    // For these lists the index is the stored number: choosing "Descending" stores SortDir 1, and
    // "Screen only" stores DebugMode 2.
    ComboBoxSort = PickList(page, "ComboBoxSort", kSortItems);
    ComboBoxSortDir = PickList(page, "ComboBoxSortDir", {"Ascending", "Descending"});
    ComboBoxDebug =
        PickList(page, "ComboBoxDebug", {"Disk / Screen", "Disk only", "Screen only", "Off"});
    ComboBoxCSV = PickList(page, "ComboBoxCSV", {";", ":", ".", ",", "@", "#", "$", "%", "!", "?"});
    // Editable, so any one character can be typed as the separator; NoInsert keeps a typed
    // character out of the list, and the length limit keeps the typed text to one character.
    ComboBoxCSV->setEditable(true);
    ComboBoxCSV->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCSV->lineEdit()->setMaxLength(1);
    // Item 0 stands for "." and item 1 for ","; both directions map these explicitly and never use
    // the item text.
    ComboBoxDecSep = PickList(page, "ComboBoxDecSep", {". (dot)", ", (comma)"});
    ComboBoxCSVHeader = PickList(page, "ComboBoxCSVHeader", kCaptionPlacements);
    EditSettingsTOP = Named<QLineEdit>(page, "EditSettingsTOP");
    EditSettingsValueEdit = Named<QLineEdit>(page, "EditSettingsValueEdit");
    EditSettingsTOP->resize(EditSettingsTOP->width(), 23);
    EditSettingsValueEdit->resize(EditSettingsValueEdit->width(), 23);

    ButtonApply = Named<QPushButton>(this, "ButtonApply");
    ButtonApply->setText("Apply");
    ButtonDefaults = Named<QPushButton>(this, "ButtonDefaults");
    ButtonDefaults->setText("Defaults");
    ButtonSaveSettings = Named<QPushButton>(this, "ButtonSaveSettings");
    ButtonSaveSettings->setText("Save Settings");
    // All three start off; a user's change turns all three on through MarkSettingsChanged, and
    // Shown turns on Defaults.
    for (QPushButton* b : {ButtonApply, ButtonDefaults, ButtonSaveSettings})
        b->setEnabled(false);

    LabelCMDLine = Named<QLabel>(this, "LabelCMDLine");
    LabelCMDLine->setText("Kestrama commandline switches:");
    EditCMDLine = Named<QLineEdit>(this, "EditCMDLine");
    EditCMDLine->setReadOnly(true);

    LabelSettingsColumn = Named<QLabel>(page, "LabelSettingsColumn");
    LabelSettingsColumn->setText("Column settings");
    LabelSettingsHTML = Named<QLabel>(page, "LabelSettingsHTML");
    LabelSettingsHTML->setText("HTML");
    LabelSettingsCSV = Named<QLabel>(page, "LabelSettingsCSV");
    LabelSettingsCSV->setText("CSV");
    // adjustSize fits each label to its text; the y of 10 set here stays, because LayoutControls
    // moves these labels only sideways.
    for (QLabel* label : {LabelSettingsColumn, LabelSettingsHTML, LabelSettingsCSV}) {
        label->adjustSize();
        label->move(label->x(), 10);
    }
    // Each slot gets a caption, a code combo starting on code i (slot i shows column i until the
    // settings are shown), and an HTML and a CSV check box.
    for (std::size_t i = 0; i < kColumnSlots; ++i) {
        const QString caption =
            i + 1 < kColumnSlots ? QString("Column %1").arg(i + 1) : QString("Colum 10");
        EditSettingsC[i] = CaptionBox(page, SlotName("EditSettingsC", i), caption);
        ComboBoxSettingsC[i] = PickList(page, SlotName("ComboBoxSettingsC", i), kColumnItems);
        ComboBoxSettingsC[i]->setCurrentIndex(static_cast<int>(i));
        CheckBoxSettingsHTML[i] = Named<QCheckBox>(page, SlotName("CheckBoxSettingsHTML", i));
        CheckBoxSettingsCSV[i] = Named<QCheckBox>(page, SlotName("CheckBoxSettingsCSV", i));
    }
}

void SettingsPage::ConnectHandlers() {
    // Only the user's own edits count as changes: "activated" and "clicked" are not sent when
    // the program sets a choice or a tick.
    connect(ComboBoxSort, &QComboBox::activated, this, [this](int index) {
        // Besides marking a change, the new sort choice enables or disables the above value box
        // and renames its caption.
        MarkSettingsChanged();
        UpdateAboveLabel(index);
    });
    // "activated" passes the index, which these handlers do not need.
    for (QComboBox* combo : {ComboBoxSortDir, ComboBoxDebug, ComboBoxDecSep, ComboBoxCSVHeader})
        connect(combo, &QComboBox::activated, this, [this] { MarkSettingsChanged(); });
    connect(ComboBoxCSV, &QComboBox::activated, this, [this] { MarkSettingsChanged(); });
    // Typing into the editable CSV box sends no "activated", so its line edit's textEdited is
    // watched as well.
    connect(ComboBoxCSV->lineEdit(), &QLineEdit::textEdited, this,
            [this] { MarkSettingsChanged(); });
    for (std::size_t i = 0; i < kColumnSlots; ++i) {
        connect(ComboBoxSettingsC[i], &QComboBox::activated, this,
                [this] { MarkSettingsChanged(); });
        connect(CheckBoxSettingsHTML[i], &QCheckBox::clicked, this,
                [this] { MarkSettingsChanged(); });
        connect(CheckBoxSettingsCSV[i], &QCheckBox::clicked, this,
                [this] { MarkSettingsChanged(); });
    }
    // textChanged also fires when SettingsToControls sets the text, so each box is recoloured
    // after every refill too, while UpdatingControls keeps that refill from counting as a change.
    // Each lambda captures its own box.
    for (QLineEdit* box :
         {EditSettingsTOP, EditSettingsValueEdit, EditMetricsMailboxesEdit, EditAlertDaysEdit})
        connect(box, &QLineEdit::textChanged, this, [this, box] { NumberBoxChange(box); });
    // The free-text boxes use textEdited, which the program's setText does not send, so a refill
    // never turns the buttons on.
    connect(CheckBoxKeepHistory, &QCheckBox::clicked, this, [this] { MarkSettingsChanged(); });
    connect(CheckBoxMetricsFullname, &QCheckBox::clicked, this, [this] { MarkSettingsChanged(); });
    connect(EditHistoryFileEdit, &QLineEdit::textEdited, this, [this] { MarkSettingsChanged(); });
    connect(EditMetricsFileEdit, &QLineEdit::textEdited, this, [this] { MarkSettingsChanged(); });
    connect(EditAlertAddressesEdit, &QLineEdit::textEdited, this,
            [this] { MarkSettingsChanged(); });
    connect(EditAlertFromEdit, &QLineEdit::textEdited, this, [this] { MarkSettingsChanged(); });
    connect(ButtonHistoryBrowse, &QPushButton::clicked, this,
            [this] { ButtonHistoryBrowseClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonSaveSettings, &QPushButton::clicked, this, [this] { ButtonSaveSettingsClick(); });
    connect(ButtonDefaults, &QPushButton::clicked, this, [this] { ButtonDefaultsClick(); });
}

void SettingsPage::Shown() {
    // A run under way keeps the buttons off until it ends.
    if (!busy_)
        ButtonDefaults->setEnabled(true);
    else
        buttonsBeforeBusy_.defaults = true;
    // Refresh reads state.settings again, so edits that were not applied are replaced by the
    // settings in memory whenever the tab is shown.
    Refresh();
}

void SettingsPage::SetBusy(bool busy) {
    // A repeated call with the same state returns here, so the saved button states are never
    // overwritten by the all-off states of a run.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        // Saved before the buttons are turned off; otherwise the end of the run would restore the
        // off states.
        buttonsBeforeBusy_ = {ButtonApply->isEnabled(), ButtonDefaults->isEnabled(),
                              ButtonSaveSettings->isEnabled()};
        ButtonApply->setEnabled(false);
        ButtonDefaults->setEnabled(false);
        ButtonSaveSettings->setEnabled(false);
    } else {
        // The saved states may have been raised during the run by MarkSettingsChanged or Shown.
        ButtonApply->setEnabled(buttonsBeforeBusy_.apply);
        ButtonDefaults->setEnabled(buttonsBeforeBusy_.defaults);
        ButtonSaveSettings->setEnabled(buttonsBeforeBusy_.save);
    }
}

void SettingsPage::Refresh() {
    // The preview comes from state.settings; the controls are then filled, and since
    // setCurrentIndex sends no "activated", the above caption is matched to the sort choice here.
    RebuildCommandLinePreview();
    SettingsToControls();
    UpdateAboveLabel(ComboBoxSort->currentIndex());
}

void SettingsPage::RebuildCommandLinePreview() {
    // Built from the settings in memory, not from the controls, so an edit appears in the preview
    // only after Apply or Save has moved it into state.settings. The cursor at 0 shows the start
    // of a long line.
    EditCMDLine->setText(DecodeForDisplay(BuildCommandLinePreview(state.settings)));
    EditCMDLine->setCursorPosition(0);
}

void SettingsPage::SettingsToControls() {
    const ReportSettings& s = state.settings;
    // A stored number out of range gives index -1, an empty choice, and ControlsToSettings skips
    // -1 and keeps the number: Sort 200 with seven sort items shows empty and is kept as 200.
    ComboBoxSort->setCurrentIndex(s.Sort < kSortItems.size() ? s.Sort : -1);
    ComboBoxSortDir->setCurrentIndex(s.SortDir < 2 ? s.SortDir : -1);
    ComboBoxCSV->setEditText(DecodeForDisplay(s.CSVSeperator.view()));
    ComboBoxDebug->setCurrentIndex(s.DebugMode < 4 ? s.DebugMode : -1);
    // A stored separator that is neither "." nor "," leaves the combo on its previous item, which
    // ControlsToSettings would then store.
    if (s.DECSeperator == ".")
        ComboBoxDecSep->setCurrentIndex(0);
    else if (s.DECSeperator == ",")
        ComboBoxDecSep->setCurrentIndex(1);
    // A header text not found in kCaptionPlacements likewise leaves the previous choice showing.
    if (int i = kCaptionPlacements.indexOf(DecodeForDisplay(s.CSVHeader.view())); i >= 0)
        ComboBoxCSVHeader->setCurrentIndex(i);

    // The combos above stay outside this guard because setCurrentIndex sends no "activated"; the
    // setText calls below send textChanged to the number boxes, and the guard stops
    // MarkSettingsChanged from taking them for user changes.
    UpdatingControls = true;
    for (std::size_t i = 0; i < kColumnSlots; ++i) {
        CheckBoxSettingsHTML[i]->setChecked(s.columns[i].html);
        CheckBoxSettingsCSV[i]->setChecked(s.columns[i].csv);
    }
    EditSettingsTOP->setText(QString::number(s.TOP));
    EditSettingsValueEdit->setText(QString::number(s.TOPVALUE));
    CheckBoxKeepHistory->setChecked(s.KeepHistory);
    EditHistoryFileEdit->setText(QString::fromStdString(s.HistoryFile));
    EditMetricsFileEdit->setText(QString::fromStdString(s.MetricsFile));
    EditMetricsMailboxesEdit->setText(QString::number(s.MetricsMailboxes));
    CheckBoxMetricsFullname->setChecked(s.MetricsFullname);
    EditAlertAddressesEdit->setText(QString::fromStdString(s.AlertAddresses));
    EditAlertDaysEdit->setText(QString::number(s.AlertDays));
    EditAlertFromEdit->setText(QString::fromStdString(s.AlertFrom));
    UpdatingControls = false;

    // A slot text that is not one of the ten codes (a damaged store) shows an empty choice; the
    // page stays usable, and the error is shown once for that text.
    std::string badText;
    // A code "3" selects item 3; "12" converts but lies outside 0..9 and shows empty with no
    // message; only text StrToInt32 refuses produces a message, and only the first such message is
    // kept.
    for (std::size_t i = 0; i < kColumnSlots; ++i) {
        std::string_view code = s.columns[i].ColumnFieldCode.view();
        int index = -1;
        try {
            index = StrToInt32(code);
        } catch (const KestramaError& e) {
            if (badText.empty())
                badText = e.what();
        }
        ComboBoxSettingsC[i]->setCurrentIndex(index >= 0 && index < 10 ? index : -1);
    }
    // Sent only when it differs from the last one, so repeated Refresh calls on the same damaged
    // store show it once; a clean pass clears lastSlotError_, so the same fault appearing later is
    // shown again.
    if (!badText.empty() && badText != lastSlotError_)
        emit failed(DecodeForDisplay(badText), {});
    lastSlotError_ = badText;
}

bool SettingsPage::ControlsToSettings() {
    // Every check below runs before any field of state.settings is written, so a refusal leaves
    // the settings as they were.
    const std::string history = EditHistoryFileEdit->text().trimmed().toStdString();
    if (HasPassword(history)) {
        emit failed(
            "The history database holds a password, which the settings would keep in a file. "
            "Leave the password out of it and keep it in ~/.pgpass (or the file that PGPASSFILE "
            "names), in PGPASSWORD, or in a service file (postgresql:///?service=NAME).",
            {});
        return false;
    }
    // The addresses are checked as the command line checks them: nothing typed may reach the
    // mail's headers but addresses.
    const std::string alertText = EditAlertAddressesEdit->text().trimmed().toStdString();
    std::string alertAddresses;
    std::uint32_t alertDays = 0;
    // An empty box gives 0 and passes; non-digits or a value above kMaxAlertDays are refused. Days
    // given in the addresses text replace this value further down.
    if (!NumberBoxValue(EditAlertDaysEdit->text(), alertDays) || alertDays > kMaxAlertDays) {
        emit failed(
            "Alert days must be a whole number from 0 to " + QString::number(kMaxAlertDays) + ".",
            {});
        return false;
    }
    std::string alertFrom = EditAlertFromEdit->text().trimmed().toStdString();
    if (!alertFrom.empty()) {
        // A non-empty sender is checked on its own; AlertAddressProblem returns an empty text when
        // the address can be used.
        if (const std::string problem = AlertAddressProblem(alertFrom); !problem.empty()) {
            emit failed(tr("The alert's sender cannot be used: ") +
                            QString::fromStdString(problem) +
                            tr(". Give one address such as kestrama32@example.org."),
                        {});
            return false;
        }
    }
    if (!alertText.empty()) {
        try {
            // The typed text is parsed as a whole; days or a sender given in it override the
            // separate boxes, and the addresses are stored in the joined form rather than as
            // typed.
            const AlertSwitch alert = ReadAlertSwitch(alertText);
            alertAddresses = JoinAlertAddresses(alert.addresses);
            if (alert.daysGiven)
                alertDays = alert.days;
            // A sender typed with the addresses, as /ALERT: takes it.
            if (!alert.from.empty())
                alertFrom = alert.from;
        } catch (const KestramaError& e) {
            emit failed(
                "The alert e-mail addresses cannot be used: " + QString::fromUtf8(e.what()) +
                    ". Give addresses such as postmaster@example.org, separated by "
                    "commas.",
                {});
            return false;
        }
    }
    // Nothing below fails, so all fields are written together.
    ReportSettings& s = state.settings;
    if (ComboBoxSort->currentIndex() >= 0)
        s.Sort = static_cast<std::uint8_t>(ComboBoxSort->currentIndex());
    if (ComboBoxSortDir->currentIndex() >= 0)
        s.SortDir = static_cast<std::uint8_t>(ComboBoxSortDir->currentIndex());
    // The separator is stored as the text shown in the box, through EncodeFromDisplay, not by item
    // index.
    s.CSVSeperator = EncodeFromDisplay(ComboBoxCSV->currentText());
    if (ComboBoxDebug->currentIndex() >= 0)
        s.DebugMode = static_cast<std::uint8_t>(ComboBoxDebug->currentIndex());
    if (ComboBoxDecSep->currentIndex() == 0)
        s.DECSeperator = ".";
    else if (ComboBoxDecSep->currentIndex() == 1)
        s.DECSeperator = ",";
    // The chosen item's text itself is stored, matching the lookup in SettingsToControls.
    s.CSVHeader = ComboBoxCSVHeader->currentText().toStdString();
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        s.columns[i].html = CheckBoxSettingsHTML[i]->isChecked();
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        s.columns[i].csv = CheckBoxSettingsCSV[i]->isChecked();
    // An empty choice (a slot whose stored text was not a code) keeps the stored text.
    for (std::size_t i = 0; i < kColumnSlots; ++i)
        if (int index = ComboBoxSettingsC[i]->currentIndex(); index >= 0)
            s.columns[i].ColumnFieldCode = std::to_string(index);
    std::uint32_t value = 0;
    // Invalid text stores 0, and so does an empty box, which NumberBoxValue reads as 0.
    s.TOP = NumberBoxValue(EditSettingsTOP->text(), value) ? value : 0;
    value = 0;
    s.TOPVALUE = NumberBoxValue(EditSettingsValueEdit->text(), value) ? value : 0;
    s.KeepHistory = CheckBoxKeepHistory->isChecked();
    s.HistoryFile = history;
    s.MetricsFile = EditMetricsFileEdit->text().trimmed().toStdString();
    value = 0;
    // Invalid text falls back to kDefaultMetricsMailboxes, while an empty box is valid and stores
    // 0.
    s.MetricsMailboxes =
        NumberBoxValue(EditMetricsMailboxesEdit->text(), value) ? value : kDefaultMetricsMailboxes;
    s.MetricsFullname = CheckBoxMetricsFullname->isChecked();
    s.AlertAddresses = alertAddresses;
    s.AlertDays = alertDays;
    // alertDays and alertFrom may have come from the addresses text rather than their own boxes.
    s.AlertFrom = alertFrom;
    return true;
}

void SettingsPage::MarkSettingsChanged() {
    // Ignores the refill made by SettingsToControls.
    if (UpdatingControls)
        return;
    if (busy_) {
        // The buttons stay off until the run ends, and come back as this change asks.
        buttonsBeforeBusy_ = {true, true, true};
        return;
    }
    // Any change turns all three on, Defaults included after a reset had switched it off.
    ButtonApply->setEnabled(true);
    ButtonDefaults->setEnabled(true);
    ButtonSaveSettings->setEnabled(true);
}

void SettingsPage::UpdateAboveLabel(int sortIndex) {
    // The above value applies to number fields only.
    const bool number = IsNumberSortField(sortIndex);
    EditSettingsValueEdit->setEnabled(number);
    EditSettingsValue->setText(
        number ? "Above items: " + QString::fromLatin1(ColumnOfSortField(sortIndex)->sortName)
               : QString("Above items: (disabled)"));
}

void SettingsPage::NumberBoxChange(QLineEdit* box) {
    std::uint32_t value = 0;
    // Invalid text only turns the box red and marks no change; if the buttons are already on,
    // Apply stores 0 for that box, as ControlsToSettings does.
    const bool valid = NumberBoxValue(box->text(), value);
    SetBoxColour(box, valid);
    if (valid)
        MarkSettingsChanged();
}

void SettingsPage::ButtonApplyClick() {
    // On refusal the reason has been emitted and the buttons stay as they were.
    if (!ControlsToSettings())
        return;
    RebuildCommandLinePreview();
    ButtonApply->setEnabled(false);
    // The applied settings are not stored yet, so Save stays offered.
    ButtonSaveSettings->setEnabled(true);
}

void SettingsPage::ButtonSaveSettingsClick() {
    if (!ControlsToSettings())
        return;
    RebuildCommandLinePreview();
    // Apply goes off before the store: the controls are in state.settings whatever the store's
    // outcome.
    ButtonApply->setEnabled(false);
    try {
        RunContext ctx = ContextOf(state);
        SaveAllSettings(state.settings, ctx);
    } catch (const KestramaError& e) {
        // Not stored: "Save Settings" stays usable for another try.
        emit failed(DecodeForDisplay(e.what()), DecodeForDisplay(e.where));
        return;
    } catch (const std::exception& e) {
        emit failed(DecodeForDisplay(e.what()), {});
        return;
    }
    // Only a successful store turns Save off.
    ButtonSaveSettings->setEnabled(false);
}

void SettingsPage::ButtonDefaultsClick() {
    // Both the report and the history defaults are set in memory only; they are stored by Save.
    // The change is marked before the refill, turning on Apply and Save, and Defaults goes off
    // last since the defaults are now showing.
    SetDefaultSettings(state.settings);
    SetDefaultHistorySettings(state.settings);
    MarkSettingsChanged();
    SettingsToControls();
    // SettingsToControls sets the sort index without "activated", so the above caption is matched
    // here.
    UpdateAboveLabel(ComboBoxSort->currentIndex());
    ButtonDefaults->setEnabled(false);
}

// Chooses the history database: an existing one, or the name of a new one.
void SettingsPage::ButtonHistoryBrowseClick() {
    // The dialog opens at the typed path, or at the default database when the box is empty.
    QString start = EditHistoryFileEdit->text().trimmed();
    if (start.isEmpty())
        start = QString::fromStdString(DefaultHistoryFile());
    // A save dialog accepts both an existing file and a new name; DontConfirmOverwrite keeps it
    // from asking about replacing an existing database.
    const QString file = QFileDialog::getSaveFileName(
        this, "History database", start, "History databases (*.sqlite *.db);;All files (*)",
        nullptr, QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Cancelling gives an empty name and leaves the box as it was.
    if (file.isEmpty())
        return;
    // setText sends no textEdited, so the change is marked here.
    EditHistoryFileEdit->setText(file);
    MarkSettingsChanged();
}

void SettingsPage::LayoutControls(int tabWidth, int tabHeight) {
    constexpr int M = LayoutMargin, W = ControlWidth, H = ControlHeight, S = ControlGap;

    // Left block: rows of caption and value control, one under the other; a new setting is
    // one more row here.
    const std::pair<QWidget*, QWidget*> rows[] = {
        {EditSort, ComboBoxSort},
        {EditSortDir, ComboBoxSortDir},
        {EditDebug, ComboBoxDebug},
        {EditCSV, ComboBoxCSV},
        {EditDecSep, ComboBoxDecSep},
        {EditCSVHeader, ComboBoxCSVHeader},
        {EditSettingsTopLabel, EditSettingsTOP},
        {EditSettingsValue, EditSettingsValueEdit},
        {EditKeepHistory, CheckBoxKeepHistory},
        {EditHistoryFile, EditHistoryFileEdit},
        {EditMetricsFile, EditMetricsFileEdit},
        {EditMetricsMailboxes, EditMetricsMailboxesEdit},
        {EditMetricsFullname, CheckBoxMetricsFullname},
        {EditAlertAddresses, EditAlertAddressesEdit},
        {EditAlertDays, EditAlertDaysEdit},
        {EditAlertFrom, EditAlertFromEdit},
    };
    // Row k starts at 2M + kH; the caption sits at M/2 and its value control S to the right of the
    // caption's width W. Heights stay as created, so only position and width change.
    int top = 2 * M;
    for (const auto& [caption, value] : rows) {
        caption->setGeometry(M / 2, top, W, caption->height());
        value->setGeometry(M / 2 + W + S, top, W, value->height());
        top += H;
    }
    // The rows' page is as tall as its rows, and never lower than the room above the command
    // line; it scrolls when that room is lower.
    const int roomAbove = tabHeight - 6 * H - M / 2;
    SettingsRowsArea->setGeometry(0, 0, tabWidth - 2 * M, roomAbove);
    // The sixteen rows end at 2M + 16H; with the same numbers rowsHeight is 20 + 400 + 5 = 425,
    // under 445, so nothing scrolls.
    const int rowsHeight = top + M / 2;
    const bool scrolls = rowsHeight > roomAbove;
    // When the page scrolls it is narrowed by the scroll bar's width, so the bar covers no control
    // and, with the horizontal bar off, nothing needs sideways scrolling.
    const int scrollBar = scrolls ? SettingsRowsArea->verticalScrollBar()->sizeHint().width() : 0;
    SettingsRows->resize(tabWidth - 2 * M - scrollBar, std::max(rowsHeight, roomAbove));
    // The check box is as wide as its box (a click beside it would not reach it).
    CheckBoxKeepHistory->resize(20, CheckBoxKeepHistory->height());
    CheckBoxMetricsFullname->resize(20, CheckBoxMetricsFullname->height());
    // The store file's box reaches towards the column block, so that a path (the default one
    // shown in it included) reads whole on a wider window; it is narrower by its browse button.
    const int historyWidth = std::max(W, tabWidth / 2 - M - EditHistoryFileEdit->x()) - H;
    EditHistoryFileEdit->resize(historyWidth, EditHistoryFileEdit->height());
    ButtonHistoryBrowse->setGeometry(EditHistoryFileEdit->x() + historyWidth + 2,
                                     EditHistoryFileEdit->y(), H - 2,
                                     EditHistoryFileEdit->height());
    EditMetricsFileEdit->resize(historyWidth + H, EditMetricsFileEdit->height());
    EditAlertAddressesEdit->resize(historyWidth + H, EditAlertAddressesEdit->height());
    EditAlertFromEdit->resize(historyWidth + H, EditAlertFromEdit->height());

    // The three buttons are M apart at tabHeight - 5M; the command line sits at tabHeight - 5H
    // with its label H above it, below the scrolling area.
    const int buttonTop = tabHeight - 5 * M;
    ButtonApply->setGeometry(M / 2, buttonTop, W, H);
    ButtonDefaults->setGeometry(M / 2 + W + M, buttonTop, W, H);
    ButtonSaveSettings->setGeometry(M / 2 + 2 * W + 2 * M, buttonTop, W, H);
    EditCMDLine->setGeometry(M / 2, tabHeight - 5 * H, tabWidth - 3 * M, H);
    LabelCMDLine->setGeometry(M / 2, tabHeight - 6 * H, tabWidth - 4 * M, H);

    // Column block, from the middle of the tab strip.
    const int x0 = tabWidth / 2;
    // Only x changes for these labels; their y of 10 comes from CreateControls.
    LabelSettingsColumn->move(x0 + M / 2, LabelSettingsColumn->y());
    LabelSettingsHTML->move(x0 + 200, LabelSettingsHTML->y());
    LabelSettingsCSV->move(x0 + 240, LabelSettingsCSV->y());
    for (std::size_t i = 0; i < kColumnSlots; ++i) {
        // Slot i's row starts at 2M + iH, in step with the rows on the left; the 18-pixel check
        // boxes sit 2 lower, under the HTML and CSV labels at x0 + 200 and x0 + 240.
        const int top = 2 * M + static_cast<int>(i) * H;
        EditSettingsC[i]->setGeometry(x0 + M / 2, top, 60, EditSettingsC[i]->height());
        ComboBoxSettingsC[i]->setGeometry(x0 + 80, top, 100, ComboBoxSettingsC[i]->height());
        CheckBoxSettingsHTML[i]->setGeometry(x0 + 200, top + 2, 18, 18);
        CheckBoxSettingsCSV[i]->setGeometry(x0 + 240, top + 2, 18, 18);
    }
    // A layout pass only places the controls: the choices they show are the settings', so that a
    // resize never changes what "Apply" would store.
}

}  // namespace k32
