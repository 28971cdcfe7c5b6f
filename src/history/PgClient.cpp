/*
 * Loads the PostgreSQL client library at run time with dlopen and fills PgClient's function
 * pointers through dlsym, once for the whole process. LoadPgClient does the loading under
 * std::call_once and keeps a failure's message. Every later call raises that same message again,
 * so the library is tried only once. The handle is never closed, which keeps the pointers valid.
 */
#include "history/PgClient.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace k32 {

namespace {

// The library's stable name: its major version has been 5 since PostgreSQL 8.2.
constexpr const char* kLibraryName = "libpq.so.5";

// `Function` is the member's own pointer type, so the cast gives libpq's signature. A missing
// symbol raises and names it, and Load stops at the first one missing.
template <typename Function>
void Bind(void* library, const char* name, Function& target) {
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw std::runtime_error(std::string("the PostgreSQL client library ") + kLibraryName +
                                 " has no function " + name);
    target = reinterpret_cast<Function>(symbol);
}

PgClient Load() {
    // Kept open for the program's life: connections may outlive any one store object.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may give null, hence the fallback text.
        const char* why = ::dlerror();
        throw std::runtime_error(
            std::string("the PostgreSQL client library ") + kLibraryName +
            " could not be loaded (Debian package libpq5): " + (why ? why : "unknown reason"));
    }
    // Value-initialised, so every pointer is null until it is bound; the struct is returned only
    // once all of them are bound.
    PgClient pq{};
    Bind(library, "PQconnectdb", pq.connectdb);
    Bind(library, "PQstatus", pq.status);
    Bind(library, "PQerrorMessage", pq.errorMessage);
    Bind(library, "PQfinish", pq.finish);
    Bind(library, "PQsetNoticeProcessor", pq.setNoticeProcessor);
    Bind(library, "PQexec", pq.exec);
    Bind(library, "PQexecParams", pq.execParams);
    Bind(library, "PQresultStatus", pq.resultStatus);
    Bind(library, "PQresultErrorMessage", pq.resultErrorMessage);
    Bind(library, "PQresultErrorField", pq.resultErrorField);
    Bind(library, "PQclear", pq.clear);
    Bind(library, "PQntuples", pq.ntuples);
    Bind(library, "PQgetvalue", pq.getvalue);
    Bind(library, "PQgetisnull", pq.getisnull);
    Bind(library, "PQputCopyData", pq.putCopyData);
    Bind(library, "PQputCopyEnd", pq.putCopyEnd);
    Bind(library, "PQgetResult", pq.getResult);
    Bind(library, "PQsendQueryParams", pq.sendQueryParams);
    Bind(library, "PQsetSingleRowMode", pq.setSingleRowMode);
    Bind(library, "PQconninfoParse", pq.conninfoParse);
    Bind(library, "PQconninfoFree", pq.conninfoFree);
    Bind(library, "PQconnectStart", pq.connectStart);
    Bind(library, "PQconnectPoll", pq.connectPoll);
    Bind(library, "PQconninfo", pq.conninfo);
    Bind(library, "PQsocket", pq.socket);
    Bind(library, "PQsetnonblocking", pq.setnonblocking);
    Bind(library, "PQflush", pq.flush);
    Bind(library, "PQconsumeInput", pq.consumeInput);
    Bind(library, "PQisBusy", pq.isBusy);
    Bind(library, "PQsendQuery", pq.sendQuery);
    return pq;
}

}  // namespace

const PgClient& LoadPgClient() {
    static std::once_flag once;
    static PgClient client{};
    // An empty text means loading worked; `client` stays all null after a failure and is then
    // never handed out.
    static std::string failure;
    std::call_once(once, [] {
        try {
            client = Load();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    if (!failure.empty())
        throw std::runtime_error(failure);
    return client;
}

}  // namespace k32
