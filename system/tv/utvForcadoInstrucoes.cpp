#include "utvForcadoInstrucoes.h"

TtvForcadoInstrucoes::TtvForcadoInstrucoes(Forms &forms)
    : TTvInstructionPage(forms)
{
}
