#include "uformEulaConfirmaDispositivo.h"

using namespace Qt::Literals::StringLiterals;

Tacceptcontract::Tacceptcontract(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
