// Fixed identifiers of the recordset stand-in (ktado.dll).
#pragma once

#include "common/guid.h"

namespace kt::ado {

inline const kt::Guid kLibidKtAdo = kt::Guid::of("{618BC101-3341-4261-8DEB-310FD83A2B93}");

inline const kt::Guid kClsidRecordset = kt::Guid::of("{020197F9-053C-4CE0-A4B2-0B751D845BD6}");   // ADODB.Recordset
inline const kt::Guid kClsidConnection = kt::Guid::of("{4A8A8621-CC87-4242-8CFD-239248D3079D}");  // ADODB.Connection

// The recordset interface and the earlier form (ADO 2.1) that older callers ask for.
inline const kt::Guid kIidRecordset = kt::Guid::of("{2CF9CCFE-8109-48DD-9E95-B7A9A9359F4D}");
inline const kt::Guid kIidRecordset21 = kt::Guid::of("{58EAB168-F838-4802-8B6C-535CE35C5514}");
inline const kt::Guid kIidConnection = kt::Guid::of("{9B984256-443B-48BD-BAF3-6A87FA325767}");
inline const kt::Guid kIidFields = kt::Guid::of("{0B257CCD-FB4A-4A19-BC33-D34A2C75BCA9}");
inline const kt::Guid kIidField = kt::Guid::of("{16555479-0D14-448D-9CB6-ED56FE5FFE7F}");

}  // namespace kt::ado
