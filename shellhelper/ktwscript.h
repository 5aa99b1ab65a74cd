// Ktwscript: registry reading and program launching for page script
// ("KtWshell.Ktwscript").
#pragma once

#include "common/dispatch.h"

namespace kt::shellhelper {

/// Forwards each call to a shell object ("WScript.Shell") created for that call
/// only and released before it returns, whatever happens. Nothing is trapped: an
/// error of the shell object (a missing registry path, a program that cannot be
/// started, no shell object at all) reaches the caller as it is.
class Ktwscript : public Dispatch {
public:
    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    /// The shell object's RegRead of `regPath`, returned unchanged.
    static Variant RegRead(const Variant& regPath);
    /// Starts the command line through the shell object's Run, without window style
    /// or wait flag; returns Empty.
    static Variant run(const Variant& fileName);
};

}  // namespace kt::shellhelper
