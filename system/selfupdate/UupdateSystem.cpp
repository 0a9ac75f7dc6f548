#include "UupdateSystem.h"

using namespace Qt::Literals::StringLiterals;

TUpdateSystem::TUpdateSystem(Forms &forms)
    : TForm(forms, 735, 592)
{
    setBackground(u"fundo_pagina"_s);
}
