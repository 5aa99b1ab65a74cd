/*
 * Builds one list of creatable classes, each with its type info and a factory, and feeds the
 * server file and in-process registration from it, so the two cannot drift apart.
 */
#include "platform/ado/adomodule.h"

#include "platform/ado/connection.h"
#include "platform/ado/guids.h"
#include "platform/ado/recordset.h"

namespace kt::ado {

kt::ServerModule& adoModule() {
    // Built on the first call; later callers share the same mutable object.
    static kt::ServerModule m{
        "ktado.dll",
        {kLibidKtAdo, "KtAdo", "2.8", "Recordset stand-in on SQLite"},
        {{kClsidRecordset, "ADODB.Recordset", "ADODB.Recordset", &Recordset::info(),
          [] { return kt::Ref<kt::Dispatch>(new Recordset); }, false, "Apartment"},
         {kClsidConnection, "ADODB.Connection", "ADODB.Connection", &Connection::info(),
          [] { return kt::Ref<kt::Dispatch>(new Connection); }, false, "Apartment"}}};
    return m;
}

void registerAdoInProcess() {
    for (const kt::ClassEntry& c : adoModule().classes) kt::registerInProcess(c);
}

}  // namespace kt::ado
