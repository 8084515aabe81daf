// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk_l10n_gen CATALOGUE_DIR OUT_HEADER OUT_SOURCE
//
// Checks the message catalogue and writes its C++ form. Fails on a missing, empty, malformed or
// wrongly inherited entry; prints every locale's coverage.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "catalogue.h"
#include "catalogue_writer.h"

namespace {

// Leaves an unchanged file alone, so its dependents are not rebuilt.
bool writeIfChanged(const QString& path, const QString& content, QTextStream& err) {
    const QByteArray bytes = content.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
        return true;
    }
    existing.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err << "vesk_l10n_gen: cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: vesk_l10n_gen CATALOGUE_DIR OUT_HEADER OUT_SOURCE\n";
        return 2;
    }

    QStringList errors;
    const vesk::tools::Catalogue catalogue = vesk::tools::Catalogue::load(args[0], errors);
    if (!errors.isEmpty()) {
        for (const QString& error : errors) {
            err << "vesk_l10n_gen: " << error << '\n';
        }
        err << "vesk_l10n_gen: " << errors.size() << " fault(s) in the catalogue\n";
        return 1;
    }
    for (const QString& line : catalogue.coverage()) {
        out << "l10n " << line << '\n';
    }
    out.flush();

    const vesk::tools::CatalogueWriter writer(catalogue);
    if (!writeIfChanged(args[1], writer.header(), err) ||
        !writeIfChanged(args[2], writer.source(), err)) {
        return 1;
    }
    return 0;
}
