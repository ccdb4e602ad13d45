/*
 * Forwards the model's public calls to the implementation object, checking the sample rate and the
 * parameter index before a change goes through.
 */
#include "dsp/amp/QRTMorvane100.h"

#include "dsp/amp/QRTMorvane100Impl.h"
#include "dsp/framework/filters/IIRFilter.h"

namespace kx::amp
{

QRTMorvane100::QRTMorvane100 (float sampleRate) : impl (std::make_unique<QRTMorvane100Impl> (sampleRate)) {}

// Defined here, where QRTMorvane100Impl is a complete type, as the unique_ptr needs that to delete
// it.
QRTMorvane100::~QRTMorvane100() = default;

void QRTMorvane100::prepare (float sampleRate)
{
    // Zero, negative, infinite or NaN: keep the current rate everywhere.
    if (! kxdsp::isUsableSampleRate (sampleRate))
        return;
    impl->storeSampleRate (sampleRate);
    impl->prepare (sampleRate);
}

void QRTMorvane100::reset() noexcept
{
    impl->reset();
}

void QRTMorvane100::process (const double* in, double* out, int numSamples) noexcept
{
    impl->process (in, out, numSamples);
}

void QRTMorvane100::setParameter (int index, float value)
{
    if (index < 0 || index >= impl->getNumParameters())
        return;
    // Stored first, because applying a volume or master control recomputes the power-amp level
    // from the stored values.
    impl->parameter (index).value = value;
    impl->setParameter (index, value);
}

int QRTMorvane100::getNumParameters() const noexcept
{
    return impl->getNumParameters();
}

const AmpModelParameter& QRTMorvane100::getParameter (int index) const noexcept
{
    return impl->parameter (index);
}

} // namespace kx::amp
