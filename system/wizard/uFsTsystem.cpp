#include "uFsTsystem.h"

using namespace Qt::Literals::StringLiterals;

TFsTsystem::TFsTsystem(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
