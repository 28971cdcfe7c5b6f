#pragma once
// What the window benches share: finding the window's controls, a settings store that asks
// nothing at the first start, and the process's resident size.

#include <unistd.h>

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <fstream>

#include "settings/StoredSettings.h"
#include "state/ReportSettings.h"
#include "state/RunContext.h"

namespace k32bench {

// The window's control of that objectName.
template <typename T>
T* Control(const QObject& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control named %s", name);
    return control;
}

// Points the program at a settings store in `folder` holding the default settings, so that no
// first-run message box waits for an answer.
inline void UseDefaultSettingsIn(const QString& folder) {
    qputenv("KESTRAMA32_SETTINGS", (folder + "/Kestrama32.ini").toUtf8());
    k32::ReportSettings defaults;
    k32::SetDefaultSettings(defaults);
    k32::RunContext ctx;
    k32::SaveAllSettings(defaults, ctx);
}

// The process's resident size in MB.
inline double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace k32bench
