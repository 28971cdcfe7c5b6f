// The Settings tab driven as a user drives it: typing into the number boxes, picking list items
// with the keyboard, clicking check boxes and buttons; then what the settings, the buttons, the
// store and the batch command line shown at the bottom of the page make of it.

#include <QDir>
#include <QSettings>
#include <QtTest>
#include <functional>
#include <tuple>

#include "UserInput.h"
#include "WindowTestSupport.h"

using namespace k32test;
using k32::Form1;

// A user's edits on the window, as a row of a table.
using Edits = std::function<void(Form1&)>;
Q_DECLARE_METATYPE(Edits)

namespace {

const QString kDefaultPreview =
    "kestrama32 /IN:\"\" /OUT:\"\" /OPTIONS:\"5110;.\" "
    "/COLUMN:0123456789,HTML:1111111111,CSV:1111111111";
// The window keeps history by default, so its line ends with the history switch.
const QString kHistorySwitch = " /HISTORY:";

// Makes the window read the sample log and write its reports to `base`.
void TypePaths(Form1& form, const QString& log, const QString& base) {
    Retype(Child<QLineEdit>(form, "EditOpen"), log);
    Retype(Child<QLineEdit>(form, "EditSave"), base);
}

// The two reports of `base`, read and then removed, so that a later run must write them anew.
QList<QByteArray> TakeReports(const QString& base) {
    QList<QByteArray> reports = {ReadAll(base + ".csv"), ReadAll(base + ".mht")};
    QFile::remove(base + ".csv");
    QFile::remove(base + ".mht");
    return reports;
}

void SetStoredValue(const QString& store, const QString& name, const QString& value) {
    QSettings settings(store, QSettings::IniFormat);
    settings.setValue(name, value);
    settings.sync();
}

}  // namespace

class SettingsTabTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The tests close windows and start new ones; closing one must not end the test program.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void numberBoxes_data() {
        QTest::addColumn<bool>("aboveBox");
        QTest::addColumn<quint32>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<quint32>("applied");
        // "marked": the typing enabled "Apply"; "applied" is then what "Apply" stores, else the
        // setting must be left as it was.
        QTest::addRow("12a: red, the digits before it marked, Apply stores 0")
            << false << 7u << "12a" << true << true << 0u;
        QTest::addRow("a letter taken back: normal again, marked")
            << false << 7u << "12a\b" << false << true << 12u;
        QTest::addRow("a letter alone: red, nothing marked")
            << false << 7u << "x" << true << false << 7u;
        QTest::addRow("a sign: red, nothing marked") << false << 7u << "-5" << true << false << 7u;
        QTest::addRow("a blank: red") << false << 7u << " 5" << true << false << 7u;
        QTest::addRow("cleared: normal colour, marked, Apply stores 0")
            << false << 7u << "" << false << true << 0u;
        QTest::addRow("leading zeros") << false << 7u << "0042" << false << true << 42u;
        QTest::addRow("4294967295 fits")
            << false << 7u << "4294967295" << false << true << 4294967295u;
        QTest::addRow("4294967296 is red, Apply stores 0")
            << false << 7u << "4294967296" << true << true << 0u;
        QTest::addRow("twenty digits are red")
            << false << 7u << "99999999999999999999" << true << true << 0u;
        QTest::addRow("above box: 12a red, Apply stores 0")
            << true << 9u << "12a" << true << true << 0u;
        QTest::addRow("above box: cleared") << true << 9u << "" << false << true << 0u;
    }

    void numberBoxes() {
        QFETCH(bool, aboveBox);
        QFETCH(quint32, before);
        QFETCH(QString, typed);
        QFETCH(bool, red);
        QFETCH(bool, marked);
        QFETCH(quint32, applied);
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        std::uint32_t& setting = aboveBox ? p.state.settings.TOPVALUE : p.state.settings.TOP;
        setting = before;
        ClickTab(f, k32::kTabSettings);
        QLineEdit* box = aboveBox ? Child<QLineEdit>(f, "EditSettingsValueEdit")
                                  : Child<QLineEdit>(f, "EditSettingsTOP");
        QCOMPARE(box->text(), QString::number(before));
        QVERIFY(!IsRed(box));

        Retype(box, typed);
        QCOMPARE(box->text(), QString(typed).remove("a\b"));  // a backspace takes the letter back
        QCOMPARE(IsRed(box), red);
        QCOMPARE(Child<QPushButton>(f, "ButtonApply")->isEnabled(), marked);
        Click(Child<QPushButton>(f, "ButtonApply"));
        QCOMPARE(setting, applied);
        QVERIFY(answers.texts.size() <= 1);  // at most the first-run notice
    }

    void aboveLabel_data() {
        QTest::addColumn<int>("sortField");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addRow("Username") << 0 << "Above items: (disabled)" << false;
        QTest::addRow("Fullname") << 1 << "Above items: (disabled)" << false;
        QTest::addRow("Inbox") << 2 << "Above items: Inbox" << true;
        QTest::addRow("Outbox") << 3 << "Above items: Outbox" << true;
        QTest::addRow("Wastebin") << 4 << "Above items: Wastebin" << true;
        QTest::addRow("Size") << 5 << "Above items: Size" << true;
        QTest::addRow("UID") << 6 << "Above items: (disabled)" << false;
    }

    void aboveLabel() {
        QFETCH(int, sortField);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        ClickTab(f, k32::kTabSettings);
        Choose(Child<QComboBox>(f, "ComboBoxSort"), sortField);
        QCOMPARE(Child<QLineEdit>(f, "EditSettingsValue")->text(), caption);
        QCOMPARE(Child<QLineEdit>(f, "EditSettingsValueEdit")->isEnabled(), enabled);
        QCOMPARE(SettingsButtons(f), QString("on on on"));

        // The page shows the same after the choice is applied and the tab is shown again.
        Click(Child<QPushButton>(f, "ButtonApply"));
        ClickTab(f, k32::kTabLog);
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(Child<QLineEdit>(f, "EditSettingsValue")->text(), caption);
        QCOMPARE(Child<QLineEdit>(f, "EditSettingsValueEdit")->isEnabled(), enabled);
    }

    void preview_data() {
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QString>("preview");
        const QString front = "kestrama32 /IN:\"\" /OUT:\"\" /OPTIONS:";
        const QString columns = " /COLUMN:0123456789,HTML:1111111111,CSV:1111111111";
        QTest::addRow("defaults") << Edits([](Form1&) {}) << kDefaultPreview;
        QTest::addRow("no top group once both values are back to 0") << Edits([](Form1& f) {
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "3");
            Click(Child<QPushButton>(f, "ButtonApply"));
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "0");
        }) << kDefaultPreview;
        QTest::addRow("above 5 alone")
            << Edits([](Form1& f) { Retype(Child<QLineEdit>(f, "EditSettingsValueEdit"), "5"); })
            << kDefaultPreview + " /TOP:0,ABOVE:5";
        QTest::addRow("top 10 alone")
            << Edits([](Form1& f) { Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "10"); })
            << kDefaultPreview + " /TOP:10,ABOVE:0";
        QTest::addRow("comma as thousand separator, last in the options")
            << Edits([](Form1& f) { Choose(Child<QComboBox>(f, "ComboBoxDecSep"), 1); })
            << front + "\"5110;,\"" + columns;
        QTest::addRow("UID ascending, screen only, footer") << Edits([](Form1& f) {
            Choose(Child<QComboBox>(f, "ComboBoxSort"), 6);
            Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
            Choose(Child<QComboBox>(f, "ComboBoxDebug"), 2);
            Choose(Child<QComboBox>(f, "ComboBoxCSVHeader"), 1);
        }) << front + "\"6021;.\"" + columns;
        QTest::addRow("ten HTML zeros") << Edits([](Form1& f) {
            for (int slot = 0; slot < 10; ++slot)
                Click(Slot<QCheckBox>(f, "CheckBoxSettingsHTML", slot));
        }) << front + "\"5110;.\" /COLUMN:0123456789,HTML:0000000000,CSV:1111111111";
        QTest::addRow("slots 3 and 7 both Size, slot 10 without CSV") << Edits([](Form1& f) {
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 6), 2);
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 9));
        }) << front + "\"5110;.\" /COLUMN:0123452789,HTML:1111111111,CSV:1111111110";
        // Separators a shell would act on are escaped inside the double quotes; "!" leaves them
        // for single quotes, because an interactive shell expands history inside double quotes.
        const std::pair<const char*, const char*> separators[] = {
            {"$", "\"5110\\$.\""},   {"`", "\"5110\\`.\""},     {"\"", "\"5110\\\".\""},
            {"\\", "\"5110\\\\.\""}, {"!", "\"5110\"'!'\".\""}, {"'", "\"5110'.\""},
            {"#", "\"5110#.\""},     {" ", "\"5110 .\""}};
        for (const auto& [separator, options] : separators)
            QTest::addRow("separator %s", separator)
                << Edits([separator = QString(separator)](Form1& f) {
                       Retype(Child<QComboBox>(f, "ComboBoxCSV")->lineEdit(), separator);
                   })
                << front + options + columns;
        QTest::addRow("paths with blanks")
            << Edits([](Form1& f) { TypePaths(f, "/srv/my logs/po 1.log", "/srv/out put/po 1"); })
            << "kestrama32 /IN:\"/srv/my logs/po 1.log\" /OUT:\"/srv/out put/po 1\" /OPTIONS:"
               "\"5110;.\"" +
                   columns;
    }

    void preview() {
        QFETCH(Edits, edits);
        QFETCH(QString, preview);
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        ClickTab(f, k32::kTabSettings);
        edits(f);
        Click(Child<QPushButton>(f, "ButtonApply"));
        QCOMPARE(Child<QLineEdit>(f, "EditCMDLine")->text(), preview + kHistorySwitch);
        // Showing the tab again builds the same line from the applied settings.
        ClickTab(f, k32::kTabAdvanced);
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(Child<QLineEdit>(f, "EditCMDLine")->text(), preview + kHistorySwitch);
    }

    // Keeping history adds the history switch, with the chosen store
    // file; the choice is stored and comes back after a restart.
    void previewWithHistory() {
        MessageBoxAnswerer answers;
        QTemporaryDir keep;
        const QString store = keep.filePath("Kestrama32.ini");
        {
            Program p(store);
            Form1& f = *p.form;
            ClickTab(f, k32::kTabSettings);
            // On by default, in the default store.
            QVERIFY(Child<QCheckBox>(f, "CheckBoxKeepHistory")->isChecked());
            QVERIFY(Child<QLineEdit>(f, "EditCMDLine")->text().endsWith(" /HISTORY:"));
            Retype(Child<QLineEdit>(f, "EditHistoryFileEdit"), "/srv/k32/h.sqlite");
            Click(Child<QPushButton>(f, "ButtonApply"));
            QVERIFY(Child<QLineEdit>(f, "EditCMDLine")
                        ->text()
                        .endsWith(" /HISTORY:\"/srv/k32/h.sqlite\""));
            Click(Child<QPushButton>(f, "ButtonSaveSettings"));
        }
        Program again(store);
        QCOMPARE(again.state.settings.HistoryFile, std::string("/srv/k32/h.sqlite"));
        QVERIFY(again.state.settings.KeepHistory);
        // Turned off, the line has no history switch.
        ClickTab(*again.form, k32::kTabSettings);
        Click(Child<QCheckBox>(*again.form, "CheckBoxKeepHistory"));
        Click(Child<QPushButton>(*again.form, "ButtonApply"));
        QVERIFY(!Child<QLineEdit>(*again.form, "EditCMDLine")->text().contains("/HISTORY:"));
    }

    // A metrics file adds the metrics switch after the history switch; the file and the number of
    // mailboxes it lists are stored and come back after a restart. A count the batch line cannot
    // carry is named after it. The full names, off at first, add their part to the switch.
    void previewWithMetrics() {
        MessageBoxAnswerer answers;
        QTemporaryDir keep;
        const QString store = keep.filePath("Kestrama32.ini");
        {
            Program p(store);
            Form1& f = *p.form;
            ClickTab(f, k32::kTabSettings);
            QCOMPARE(Child<QLineEdit>(f, "EditMetricsMailboxesEdit")->text(), QString("100"));
            Retype(Child<QLineEdit>(f, "EditMetricsFileEdit"), "/srv/node exporter/po1.prom");
            Click(Child<QPushButton>(f, "ButtonApply"));
            QCOMPARE(
                Child<QLineEdit>(f, "EditCMDLine")->text(),
                kDefaultPreview + kHistorySwitch + " /METRICS:\"/srv/node exporter/po1.prom\"");
            QVERIFY(!Child<QCheckBox>(f, "CheckBoxMetricsFullname")->isChecked());
            Click(Child<QCheckBox>(f, "CheckBoxMetricsFullname"));
            Click(Child<QPushButton>(f, "ButtonApply"));
            QCOMPARE(Child<QLineEdit>(f, "EditCMDLine")->text(),
                     kDefaultPreview + kHistorySwitch +
                         " /METRICS:\"/srv/node exporter/po1.prom,FULLNAME\"");
            Retype(Child<QLineEdit>(f, "EditMetricsMailboxesEdit"), "20");
            Click(Child<QPushButton>(f, "ButtonSaveSettings"));
            QVERIFY(Child<QLineEdit>(f, "EditCMDLine")
                        ->text()
                        .endsWith("# not as set here: METRICSMAILBOXES cannot be passed (100 in a "
                                  "batch run)"));
        }
        Program again(store);
        QCOMPARE(again.state.settings.MetricsFile, std::string("/srv/node exporter/po1.prom"));
        QCOMPARE(again.state.settings.MetricsMailboxes, 20u);
        QVERIFY(again.state.settings.MetricsFullname);
        // Emptied, the line has no metrics switch.
        ClickTab(*again.form, k32::kTabSettings);
        Retype(Child<QLineEdit>(*again.form, "EditMetricsFileEdit"), "");
        Click(Child<QPushButton>(*again.form, "ButtonApply"));
        QVERIFY(!Child<QLineEdit>(*again.form, "EditCMDLine")->text().contains("/METRICS:"));
    }

    // The alert's addresses, days and sender are stored and shown in the command line; addresses
    // that are not addresses, and days out of range, are refused with the reason, the settings
    // kept.
    void alertFields() {
        MessageBoxAnswerer answers;
        QTemporaryDir keep;
        const QString store = keep.filePath("Kestrama32.ini");
        {
            Program p(store);
            Form1& f = *p.form;
            ClickTab(f, k32::kTabSettings);
            answers.texts.clear();  // the first start's message
            QCOMPARE(Child<QLineEdit>(f, "EditAlertDaysEdit")->text(), QString("30"));
            Retype(Child<QLineEdit>(f, "EditAlertAddressesEdit"), " postmaster@example.org,ann ");
            Click(Child<QPushButton>(f, "ButtonApply"));
            QCOMPARE(Child<QLineEdit>(f, "EditCMDLine")->text(),
                     kDefaultPreview + kHistorySwitch + " /ALERT:postmaster@example.org,ann");
            Retype(Child<QLineEdit>(f, "EditAlertDaysEdit"), "14");
            Retype(Child<QLineEdit>(f, "EditAlertFromEdit"), "kestrama32@example.org");
            Click(Child<QPushButton>(f, "ButtonSaveSettings"));
            QVERIFY(
                Child<QLineEdit>(f, "EditCMDLine")
                    ->text()
                    .endsWith(
                        " /ALERT:postmaster@example.org,ann,DAYS:14,FROM:kestrama32@example.org"));
            QCOMPARE(answers.texts.size(), 0);

            for (const auto& [addresses, days, why] :
                 std::vector<std::tuple<QString, QString, QString>>{
                     {"ann@example.org;eve@example.org", "14", "the character ';'"},
                     {"Ann <ann@example.org>", "14", "a blank"},
                     {"ann@example.org", "91", "from 0 to 90"},
                     {"ann@example.org,FROM:k32 x", "14", "a blank"}}) {
                answers.texts.clear();
                Retype(Child<QLineEdit>(f, "EditAlertAddressesEdit"), addresses);
                Retype(Child<QLineEdit>(f, "EditAlertDaysEdit"), days);
                Click(Child<QPushButton>(f, "ButtonApply"));
                QTRY_COMPARE(answers.texts.size(), 1);
                QVERIFY2(answers.texts.front().contains(why), qPrintable(answers.texts.front()));
                QCOMPARE(p.state.settings.AlertAddresses,
                         std::string("postmaster@example.org, ann"));
                QCOMPARE(p.state.settings.AlertDays, 14u);
                QCOMPARE(p.state.settings.AlertFrom, std::string("kestrama32@example.org"));
            }
        }
        Program again(store);
        QCOMPARE(again.state.settings.AlertAddresses, std::string("postmaster@example.org, ann"));
        QCOMPARE(again.state.settings.AlertDays, 14u);
        QCOMPARE(again.state.settings.AlertFrom, std::string("kestrama32@example.org"));
        // Without history kept the line says that no alert is sent.
        ClickTab(*again.form, k32::kTabSettings);
        Click(Child<QCheckBox>(*again.form, "CheckBoxKeepHistory"));
        Click(Child<QPushButton>(*again.form, "ButtonApply"));
        QVERIFY(Child<QLineEdit>(*again.form, "EditCMDLine")
                    ->text()
                    .endsWith("# not as set here: ALERT is sent only with history kept"));
    }

    // A history database that holds a password is refused by "Apply" and "Save Settings" alike,
    // with the reason and where the password belongs; the settings, their file and the command
    // line shown keep none of it. Without the password the same server is taken.
    void historyPasswordRefused_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("withoutPassword");
        QTest::addRow("user information") << "postgresql://ann:S3cr3t@db1/k32"
                                          << "postgresql://ann@db1/k32";
        QTest::addRow("scheme in capitals") << "POSTGRES://ann:S3cr3t@db1/k32"
                                            << "POSTGRES://ann@db1/k32";
        QTest::addRow("query") << "postgresql:///k32?host=db1&password=S3cr3t"
                               << "postgresql:///k32?host=db1";
        QTest::addRow("keywords") << "host=db1 password='S3cr3t' dbname=k32"
                                  << "host=db1 dbname=k32";
    }

    void historyPasswordRefused() {
        QFETCH(QString, location);
        QFETCH(QString, withoutPassword);
        MessageBoxAnswerer answers;
        QTemporaryDir keep;
        const QString store = keep.filePath("Kestrama32.ini");
        Program p(store);
        Form1& f = *p.form;
        ClickTab(f, k32::kTabSettings);
        answers.texts.clear();  // the first start's message
        Retype(Child<QLineEdit>(f, "EditHistoryFileEdit"), location);
        Click(Child<QPushButton>(f, "ButtonApply"));
        Click(Child<QPushButton>(f, "ButtonSaveSettings"));
        QTRY_COMPARE(answers.texts.size(), 2);
        for (const QString& text : answers.texts) {
            QVERIFY2(!text.contains("S3cr3t"), qPrintable(text));
            for (const char* way : {"~/.pgpass", "PGPASSFILE", "PGPASSWORD", "service="})
                QVERIFY2(text.contains(way), qPrintable(text));
        }
        QCOMPARE(p.state.settings.HistoryFile, std::string());
        QVERIFY(!ReadAll(store).contains("S3cr3t"));
        QVERIFY(!Child<QLineEdit>(f, "EditCMDLine")->text().contains("S3cr3t"));

        Retype(Child<QLineEdit>(f, "EditHistoryFileEdit"), withoutPassword);
        Click(Child<QPushButton>(f, "ButtonSaveSettings"));
        QCOMPARE(p.state.settings.HistoryFile, withoutPassword.toStdString());
        QVERIFY(ReadAll(store).contains(withoutPassword.toUtf8()));
        QCOMPARE(answers.texts.size(), 2);
    }

    // "Defaults" shows exactly the defaults at once, and still after another tab and back, where
    // the preview shows them too.
    void defaultsShownAndKept() {
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(PageShows(f), DefaultPage());
        Choose(Child<QComboBox>(f, "ComboBoxSort"), 1);
        Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
        Choose(Child<QComboBox>(f, "ComboBoxDebug"), 3);
        Retype(Child<QComboBox>(f, "ComboBoxCSV")->lineEdit(), "@");
        Choose(Child<QComboBox>(f, "ComboBoxDecSep"), 1);
        Choose(Child<QComboBox>(f, "ComboBoxCSVHeader"), 2);
        Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "12");
        Retype(Child<QLineEdit>(f, "EditSettingsValueEdit"), "34");
        Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 0), 9);
        Click(Slot<QCheckBox>(f, "CheckBoxSettingsHTML", 4));
        Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 5));
        Click(Child<QPushButton>(f, "ButtonApply"));
        QVERIFY(Child<QLineEdit>(f, "EditCMDLine")->text() != kDefaultPreview + kHistorySwitch);

        Click(Child<QPushButton>(f, "ButtonDefaults"));
        QCOMPARE(PageShows(f), DefaultPage());
        ClickTab(f, k32::kTabLog);
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(PageShows(f), DefaultPage());
        QCOMPARE(Child<QLineEdit>(f, "EditCMDLine")->text(), kDefaultPreview + kHistorySwitch);
    }

    // "Apply", "Defaults", "Save Settings" (in that order) through a session, and all of them
    // with "Write File" off while a run is under way.
    void buttonStates() {
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        QCOMPARE(SettingsButtons(f), QString("off off off"));
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(SettingsButtons(f), QString("off on off"));
        Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
        QCOMPARE(SettingsButtons(f), QString("on on on"));
        Click(Child<QPushButton>(f, "ButtonApply"));
        QCOMPARE(SettingsButtons(f), QString("off on on"));
        Click(Child<QPushButton>(f, "ButtonSaveSettings"));
        QCOMPARE(SettingsButtons(f), QString("off on off"));
        Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 2));
        QCOMPARE(SettingsButtons(f), QString("on on on"));
        Click(Child<QPushButton>(f, "ButtonSaveSettings"));
        QCOMPARE(SettingsButtons(f), QString("off on off"));
        Click(Child<QPushButton>(f, "ButtonDefaults"));
        QCOMPARE(SettingsButtons(f), QString("on off on"));
        ClickTab(f, k32::kTabLog);
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(SettingsButtons(f), QString("on on on"));

        QStringList during;
        auto progressLine = p.state.screenLine;
        p.state.screenLine = [&, progressLine](std::string_view line) {
            during << SettingsButtons(f) +
                          (Child<QPushButton>(f, "ButtonAdvGW")->isEnabled() ? " on" : " off");
            progressLine(line);
        };
        TypePaths(f, KESTRAMA_SAMPLES "/english-gw652.log", p.dir.filePath("po1"));
        Click(Child<QPushButton>(f, "ButtonGo"));
        p.state.screenLine = progressLine;
        QVERIFY(!during.isEmpty());
        QCOMPARE(during.count("off off off off"), during.size());
        QVERIFY(QFile::exists(p.dir.filePath("po1.csv")));
        QCOMPARE(SettingsButtons(f), QString("on on on"));
        QVERIFY(Child<QPushButton>(f, "ButtonAdvGW")->isEnabled());
    }

    // After "Defaults" without "Apply" the next run writes what a batch run with the default
    // settings writes.
    void defaultsRuleTheNextRun() {
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        const QString log = KESTRAMA_SAMPLES "/english-gw652.log", base = p.dir.filePath("po1");
        TypePaths(f, log, base);
        ClickTab(f, k32::kTabSettings);
        Choose(Child<QComboBox>(f, "ComboBoxSort"), 0);
        Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
        Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "2");
        Click(Child<QPushButton>(f, "ButtonApply"));
        Click(Child<QPushButton>(f, "ButtonDefaults"));
        QVERIFY(Child<QPushButton>(f, "ButtonApply")->isEnabled());
        Click(Child<QPushButton>(f, "ButtonGo"));
        const QList<QByteArray> window = TakeReports(base);
        QVERIFY(!window[0].isEmpty());

        QProcess batch;
        batch.start(KESTRAMA_PROGRAM, {"/IN:" + log, "/OUT:" + base, "/OPTIONS:5110;."});
        QVERIFY(batch.waitForFinished(60000));
        QCOMPARE(batch.exitCode(), 0);
        const QList<QByteArray> defaults = TakeReports(base);
        QCOMPARE(window[0], defaults[0]);
        QCOMPARE(window[1], defaults[1]);
    }

    void savedSettingsSurviveARestart() {
        QTemporaryDir dir;
        const QString store = dir.filePath("Kestrama32.ini");
        QStringList saved;
        {
            MessageBoxAnswerer answers;
            Program p(store);
            Form1& f = *p.form;
            ClickTab(f, k32::kTabSettings);
            Choose(Child<QComboBox>(f, "ComboBoxSort"), 3);
            Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
            Choose(Child<QComboBox>(f, "ComboBoxDebug"), 3);
            Retype(Child<QComboBox>(f, "ComboBoxCSV")->lineEdit(), "#");
            Choose(Child<QComboBox>(f, "ComboBoxDecSep"), 1);
            Choose(Child<QComboBox>(f, "ComboBoxCSVHeader"), 1);
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "25");
            Retype(Child<QLineEdit>(f, "EditSettingsValueEdit"), "3");
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 1), 9);
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 8), 0);
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsHTML", 3));
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 8));
            Click(Child<QPushButton>(f, "ButtonSaveSettings"));
            saved = PageShows(f);
            QVERIFY(saved != DefaultPage());
            Quit(f);
            QVERIFY(f.QuitDone());
        }
        MessageBoxAnswerer answers;
        Program again(store);
        ClickTab(*again.form, k32::kTabSettings);
        QCOMPARE(PageShows(*again.form), saved);
        QVERIFY(answers.texts.isEmpty());
    }

    void appliedSettingsDoNotSurviveARestart() {
        QTemporaryDir dir;
        const QString store = dir.filePath("Kestrama32.ini");
        const QString log = dir.filePath("new logs/po 2.log"), base = dir.filePath("out/po 2");
        {
            MessageBoxAnswerer answers;
            Program p(store);
            Form1& f = *p.form;
            ClickTab(f, k32::kTabSettings);
            Choose(Child<QComboBox>(f, "ComboBoxSort"), 0);
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "5");
            Click(Child<QPushButton>(f, "ButtonApply"));
            QCOMPARE(int(p.state.settings.Sort), 0);
            TypePaths(f, log, base);
            Quit(f);
        }
        MessageBoxAnswerer answers;
        Program again(store);
        Form1& f = *again.form;
        QCOMPARE(Child<QLineEdit>(f, "EditOpen")->text(), log);
        QCOMPARE(Child<QLineEdit>(f, "EditSave")->text(), base);
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(PageShows(f), DefaultPage());
    }

    // Non-default settings applied on the tab and a run with "Go"; then the line shown on the
    // tab, run through a shell, must write the very same reports.
    void windowAndBatchLineAgree_data() {
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QString>("folder");
        QTest::addRow("every setting changed") << Edits([](Form1& f) {
            Choose(Child<QComboBox>(f, "ComboBoxSort"), 4);
            Choose(Child<QComboBox>(f, "ComboBoxSortDir"), 0);
            Retype(Child<QComboBox>(f, "ComboBoxCSV")->lineEdit(), ",");
            Choose(Child<QComboBox>(f, "ComboBoxDecSep"), 1);
            Choose(Child<QComboBox>(f, "ComboBoxCSVHeader"), 1);
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 1), 2);
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 4), 2);
            Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 9), 0);
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsHTML", 0));
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 3));
            Click(Slot<QCheckBox>(f, "CheckBoxSettingsCSV", 6));
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "6");
            Retype(Child<QLineEdit>(f, "EditSettingsValueEdit"), "2");
        }) << "reports";
        QTest::addRow("Fullname descending, no captions, top 3") << Edits([](Form1& f) {
            Choose(Child<QComboBox>(f, "ComboBoxSort"), 1);
            Choose(Child<QComboBox>(f, "ComboBoxCSVHeader"), 2);
            Retype(Child<QLineEdit>(f, "EditSettingsTOP"), "3");
        }) << "reports";
        // "§" is one byte of the log's code page, and two in a shell's UTF-8.
        const char* const separators[] = {"$", "!", "`", "\"", "'", "\\", "|", "&", "§"};
        for (const char* separator : separators)
            QTest::addRow("separator %s, blanks and shell characters in the paths", separator)
                << Edits([separator = QString::fromUtf8(separator)](Form1& f) {
                       Retype(Child<QComboBox>(f, "ComboBoxCSV")->lineEdit(), separator);
                   })
                << QString::fromUtf8("po reports $HOME `id` 'q' \"d\" !x \\b;c Jörg");
    }

    void windowAndBatchLineAgree() {
        QFETCH(Edits, edits);
        QFETCH(QString, folder);
        MessageBoxAnswerer answers;
        Program p;
        Form1& f = *p.form;
        QVERIFY(QDir(p.dir.path()).mkpath(folder));
        const QString log = p.dir.filePath(folder + "/gw log.log");
        const QString base = p.dir.filePath(folder + "/po 1");
        QVERIFY(QFile::copy(KESTRAMA_SAMPLES "/english-gw652.log", log));
        TypePaths(f, log, base);
        ClickTab(f, k32::kTabSettings);
        edits(f);
        Click(Child<QPushButton>(f, "ButtonApply"));
        const QStringList applied = PageShows(f);
        Click(Child<QPushButton>(f, "ButtonGo"));
        const QList<QByteArray> window = TakeReports(base);
        QVERIFY(window[0].count('\n') > 1);
        // A run changes nothing the tab shows, the top count included.
        ClickTab(f, k32::kTabSettings);
        QCOMPARE(PageShows(f), applied);
        QVERIFY(!window[1].isEmpty());

        const QString line = Child<QLineEdit>(f, "EditCMDLine")->text();
        QVERIFY(line.startsWith("kestrama32 "));
        QString errors;
        QCOMPARE(RunInShell(line, &errors), 0);
        QCOMPARE(errors, QString());
        const QList<QByteArray> batch = TakeReports(base);
        QCOMPARE(batch[0], window[0]);
        QCOMPARE(batch[1], window[1]);
        QCOMPARE(answers.texts, QStringList{"First run, settings default settings."});
    }

    // A slot text that is not a number (a damaged or hand-edited store): the page shows, that
    // slot shows an empty choice, the error is shown once, and the page stays usable without
    // losing the stored text.
    void slotTextNotANumber() {
        QTemporaryDir dir;
        const QString store = dir.filePath("Kestrama32.ini");
        {
            MessageBoxAnswerer answers;
            Program first(store);
        }
        SetStoredValue(store, "COLUMN03", "abc");
        MessageBoxAnswerer answers;
        Program p(store);
        Form1& f = *p.form;
        QVERIFY(answers.texts.isEmpty());
        ClickTab(f, k32::kTabSettings);
        QVERIFY(WaitUntil([&] { return !answers.texts.isEmpty(); }, 3000));
        QCOMPARE(answers.texts, QStringList{"'abc' is not a valid integer value"});
        QCOMPARE(Slot<QComboBox>(f, "ComboBoxSettingsC", 2)->currentIndex(), -1);
        QCOMPARE(Slot<QComboBox>(f, "ComboBoxSettingsC", 1)->currentText(), QString("Fullname"));
        QCOMPARE(Slot<QComboBox>(f, "ComboBoxSettingsC", 3)->currentText(), QString("Inbox"));
        ClickTab(f, k32::kTabLog);
        ClickTab(f, k32::kTabSettings);
        QTest::qWait(200);
        QCOMPARE(answers.texts.size(), 1);

        Choose(Child<QComboBox>(f, "ComboBoxSort"), 2);
        Click(Child<QPushButton>(f, "ButtonApply"));
        QCOMPARE(int(p.state.settings.Sort), 2);
        QCOMPARE(p.state.settings.columns[2].ColumnFieldCode.str(), std::string("abc"));
        QVERIFY(Child<QLineEdit>(f, "EditCMDLine")->text().contains("/COLUMN:01-3456789,"));
        QVERIFY(Child<QLineEdit>(f, "EditCMDLine")->text().contains("# not as set here: COLUMN03"));

        // Choosing a field for the slot mends it.
        Choose(Slot<QComboBox>(f, "ComboBoxSettingsC", 2), 5);
        Click(Child<QPushButton>(f, "ButtonApply"));
        QVERIFY(Child<QLineEdit>(f, "EditCMDLine")->text().contains("/COLUMN:0153456789,"));
        QVERIFY(!Child<QLineEdit>(f, "EditCMDLine")->text().contains("#"));
    }

    // A stored caption placement that is none of the three words: the preview keeps six option
    // characters and says what it wrote instead.
    void captionPlacementNotAWord() {
        QTemporaryDir dir;
        const QString store = dir.filePath("Kestrama32.ini");
        {
            MessageBoxAnswerer answers;
            Program first(store);
        }
        SetStoredValue(store, "CSVHeader", "header");
        MessageBoxAnswerer answers;
        Program p(store);
        Form1& f = *p.form;
        ClickTab(f, k32::kTabSettings);
        const QString line = Child<QLineEdit>(f, "EditCMDLine")->text();
        QVERIFY2(line.contains("/OPTIONS:\"5112;.\" /COLUMN:"), qPrintable(line));
        QVERIFY2(line.contains("# not as set here: CSVHeader is not Header, Footer or Disabled"),
                 qPrintable(line));
        QVERIFY(answers.texts.isEmpty());
    }
};

QTEST_MAIN(SettingsTabTest)
#include "tst_settingstab.moc"
