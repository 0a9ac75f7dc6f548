#include "ulog.h"

TRel::TRel(Forms &forms)
    : m_forms(forms)
{
}

void TRel::inicializar()
{
    // The report row arrives with the report database's writer.
}

void TRel::EnviaSystemLog()
{
    // Rows are sent once the report database's writer is in place.
}

void TRel::SetChipset(const QString &) {}
void TRel::SetStatus(const QString &) {}
void TRel::SetUltimaAcao(const QString &) {}
void TRel::SetRel(const QString &) {}
