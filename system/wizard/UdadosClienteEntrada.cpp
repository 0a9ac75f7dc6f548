#include "UdadosClienteEntrada.h"

using namespace Qt::Literals::StringLiterals;

TFCliEntry::TFCliEntry(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
