#include "dsp/cabinet/speaker/SpeakerLstmNetwork.h"


namespace kx::speaker
{
template class SpeakerLstmNetwork<20>;
template class SpeakerLstmNetwork<12>;
} // namespace kx::speaker
