#include "app/KastolGuardedAudioDevices.h"

#include "modules/KX_core/log/KXNotices.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

namespace juce
{

//==============================================================================
struct KastolAudioSystemThread::Queue
{
    std::mutex lock;
    std::condition_variable wake, returned;
    std::deque<std::pair<uint64, std::function<void()>>> calls;
    uint64 nextId = 1, lastReturned = 0;
    /** The call whose wait ran out first, while it has not returned (0: none). */
    uint64 overdue = 0;
    bool quit = false;

    void run()
    {
        std::unique_lock<std::mutex> held (lock);

        for (;;)
        {
            wake.wait (held, [this] { return quit || ! calls.empty(); });
            if (calls.empty())
                return;

            auto [id, call] = std::move (calls.front());
            calls.pop_front();
            held.unlock();
            call();
            call = nullptr; // what it holds goes here, on this thread
            held.lock();

            lastReturned = id;
            if (overdue != 0 && id >= overdue)
                overdue = 0;
            returned.notify_all();
        }
    }

    uint64 add (std::function<void()> call)
    {
        const auto id = nextId++;
        calls.emplace_back (id, std::move (call));
        wake.notify_one();
        return id;
    }
};

KastolAudioSystemThread::KastolAudioSystemThread (const String& threadName) : queue (std::make_shared<Queue>())
{
    std::thread ([shared = queue, name = threadName.substring (0, 15).toStdString()]
    {
        ::pthread_setname_np (::pthread_self(), name.c_str());
        shared->run();
    }).detach();
}

KastolAudioSystemThread::~KastolAudioSystemThread()
{
    const std::lock_guard<std::mutex> held (queue->lock);
    queue->quit = true;
    queue->wake.notify_one();
}

KastolAudioSystemThread::Outcome KastolAudioSystemThread::call (std::function<void()> call, int waitMs)
{
    std::unique_lock<std::mutex> held (queue->lock);

    if (queue->overdue != 0)
        return Outcome::refused;

    const auto id = queue->add (std::move (call));

    if (queue->returned.wait_for (held, std::chrono::milliseconds (jmax (0, waitMs)), [&] { return queue->lastReturned >= id; }))
        return Outcome::done;

    queue->overdue = id;
    return Outcome::late;
}

void KastolAudioSystemThread::post (std::function<void()> call)
{
    const std::lock_guard<std::mutex> held (queue->lock);
    queue->add (std::move (call));
}

bool KastolAudioSystemThread::isHeldUp() const
{
    const std::lock_guard<std::mutex> held (queue->lock);
    return queue->overdue != 0;
}

//==============================================================================
/** Passes the wrapped type's news about its devices on to the message thread,
    where the device manager listens to the guarded type. */
struct KastolGuardedDeviceType::ListForwarder : AudioIODeviceType::Listener
{
    void audioDeviceListChanged() override
    {
        MessageManager::callAsync ([target = outer]
        {
            if (auto* type = target.get())
                type->callDeviceChangeListeners();
        });
    }

    WeakReference<KastolGuardedDeviceType> outer;
};

/** What the guarded type, its devices and the calls still running on its
    thread share: the wrapped type lives until the last of them is gone. */
struct KastolGuardedDeviceType::Shared
{
    explicit Shared (std::unique_ptr<AudioIODeviceType> typeToWrap)
        : type (std::move (typeToWrap)), thread (type->getTypeName() + " calls")
    {
        type->addListener (&forwarder);
    }

    ~Shared() { type->removeListener (&forwarder); }

    /** Touched only on `thread`, apart from what needs no call into the audio system. */
    std::unique_ptr<AudioIODeviceType> type;
    KastolAudioSystemThread thread;
    ListForwarder forwarder;
};

namespace
{
    /** Stands between a wrapped device and its callback, so that the callback
        is told about the guarded device (the one the device manager knows). */
    struct CallbackRelay : AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                               int numSamples, const AudioIODeviceCallbackContext& context) override
        {
            target->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, numSamples, context);
        }

        void audioDeviceAboutToStart (AudioIODevice*) override { target->audioDeviceAboutToStart (device); }
        void audioDeviceStopped() override { target->audioDeviceStopped(); }
        void audioDeviceError (const String& message) override { target->audioDeviceError (message); }

        AudioIODevice* device = nullptr;
        AudioIODeviceCallback* target = nullptr;
    };
} // namespace

/** A device of the wrapped type. Opening and closing it run on the type's
    thread; so does its deletion, which closes the audio system's side of it
    (a JACK client). After a call on it has outlived its wait, the wrapped
    device may be busy on that thread: it is then no longer asked anything. */
class KastolGuardedDeviceType::Device : public AudioIODevice
{
public:
    Device (std::shared_ptr<Shared> sharedState, std::shared_ptr<AudioIODevice> deviceToWrap,
            const String& inName, const String& outName, int wait)
        : AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName()),
          inputName (inName), outputName (outName),
          shared (std::move (sharedState)), inner (std::move (deviceToWrap)), waitMs (wait)
    {
        relay.device = this;
    }

    ~Device() override
    {
        stop();

        // Closed and deleted on the audio system's thread, after any call on it
        // that is still running there; waited for a moment, so that a device
        // that answers is gone (and its JACK client closed) on return.
        shared->thread.post ([device = std::move (inner)]() mutable
        {
            device->close();
            device.reset();
        });
        shared->thread.call ([] {}, waitMs);
    }

    StringArray getOutputChannelNames() override { return settled ? inner->getOutputChannelNames() : StringArray(); }
    StringArray getInputChannelNames() override { return settled ? inner->getInputChannelNames() : StringArray(); }
    Array<double> getAvailableSampleRates() override { return settled ? inner->getAvailableSampleRates() : Array<double>(); }
    Array<int> getAvailableBufferSizes() override { return settled ? inner->getAvailableBufferSizes() : Array<int>(); }
    int getDefaultBufferSize() override { return settled ? inner->getDefaultBufferSize() : 0; }

    String open (const BigInteger& inputChannels, const BigInteger& outputChannels, double sampleRate, int bufferSize) override
    {
        if (! settled)
            return lastError;

        stop();
        auto result = std::make_shared<String>();
        const auto outcome = shared->thread.call ([device = inner, result, inputChannels, outputChannels, sampleRate, bufferSize]
                                                  { *result = device->open (inputChannels, outputChannels, sampleRate, bufferSize); },
                                                  waitMs);
        if (outcome == KastolAudioSystemThread::Outcome::late)
            settled = false;

        lastError = outcome == KastolAudioSystemThread::Outcome::done ? *result : noAnswer();
        return lastError;
    }

    void close() override
    {
        if (! settled)
            return;

        stop();
        if (shared->thread.call ([device = inner] { device->close(); }, waitMs) != KastolAudioSystemThread::Outcome::done)
        {
            settled = false;
            lastError = noAnswer();
        }
    }

    bool isOpen() override { return settled && inner->isOpen(); }

    void start (AudioIODeviceCallback* callback) override
    {
        if (! settled || callback == nullptr)
            return;

        if (relay.target != nullptr && relay.target != callback)
            stop();

        relay.target = callback;
        inner->start (&relay);
    }

    void stop() override
    {
        if (settled && relay.target != nullptr)
            inner->stop();

        relay.target = nullptr;
    }

    bool isPlaying() override { return settled && relay.target != nullptr && inner->isPlaying(); }
    String getLastError() override { return settled && lastError.isEmpty() ? inner->getLastError() : lastError; }
    int getCurrentBufferSizeSamples() override { return settled ? inner->getCurrentBufferSizeSamples() : 0; }
    double getCurrentSampleRate() override { return settled ? inner->getCurrentSampleRate() : 0.0; }
    int getCurrentBitDepth() override { return settled ? inner->getCurrentBitDepth() : 0; }
    BigInteger getActiveOutputChannels() const override { return settled ? inner->getActiveOutputChannels() : BigInteger(); }
    BigInteger getActiveInputChannels() const override { return settled ? inner->getActiveInputChannels() : BigInteger(); }
    int getOutputLatencyInSamples() override { return settled ? inner->getOutputLatencyInSamples() : 0; }
    int getInputLatencyInSamples() override { return settled ? inner->getInputLatencyInSamples() : 0; }
    int getXRunCount() const noexcept override { return settled ? inner->getXRunCount() : -1; }

    const String inputName, outputName;

private:
    String noAnswer() const { return "The " + getTypeName() + " audio system did not answer in time"; }

    std::shared_ptr<Shared> shared;
    std::shared_ptr<AudioIODevice> inner;
    const int waitMs;
    CallbackRelay relay;
    /** False once a call on the wrapped device outlived its wait. */
    bool settled = true;
    String lastError;
};

//==============================================================================
KastolGuardedDeviceType::KastolGuardedDeviceType (std::unique_ptr<AudioIODeviceType> typeToGuard, int wait)
    : AudioIODeviceType (typeToGuard->getTypeName()),
      shared (std::make_shared<Shared> (std::move (typeToGuard))),
      waitMs (wait),
      separateInputsAndOutputs (shared->type->hasSeparateInputsAndOutputs())
{
    shared->forwarder.outer = this;
}

KastolGuardedDeviceType::~KastolGuardedDeviceType()
{
    // The wrapped type goes on the thread too, after what still runs there.
    auto state = std::move (shared);
    state->thread.post ([state]() mutable { state.reset(); });
}

void KastolGuardedDeviceType::scanForDevices()
{
    struct Found
    {
        StringArray inputs, outputs;
        int defaultInput = 0, defaultOutput = 0;
    };

    auto found = std::make_shared<Found>();
    const auto outcome = shared->thread.call ([type = shared, found]
    {
        type->type->scanForDevices();
        found->inputs = type->type->getDeviceNames (true);
        found->outputs = type->type->getDeviceNames (false);
        found->defaultInput = type->type->getDefaultDeviceIndex (true);
        found->defaultOutput = type->type->getDefaultDeviceIndex (false);
    }, waitMs);

    if (outcome != KastolAudioSystemThread::Outcome::done)
    {
        // The lists stay as the last scan that was answered left them.
        if (! std::exchange (toldNoAnswer, true))
            kx::notice (getTypeName() + ": no answer within " + String (waitMs) + " ms; the audio system is asked again in the background");
        return;
    }

    if (std::exchange (toldNoAnswer, false))
        kx::notice (getTypeName() + ": the audio system answers again");

    inputNames = found->inputs;
    outputNames = found->outputs;
    defaultInput = found->defaultInput;
    defaultOutput = found->defaultOutput;
}

StringArray KastolGuardedDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int KastolGuardedDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? defaultInput : defaultOutput;
}

int KastolGuardedDeviceType::getIndexOfDevice (AudioIODevice* device, bool asInput) const
{
    if (auto* guarded = dynamic_cast<Device*> (device))
        return asInput ? inputNames.indexOf (guarded->inputName) : outputNames.indexOf (guarded->outputName);

    return -1;
}

bool KastolGuardedDeviceType::hasSeparateInputsAndOutputs() const
{
    return separateInputsAndOutputs;
}

AudioIODevice* KastolGuardedDeviceType::createDevice (const String& outputDeviceName, const String& inputDeviceName)
{
    // What a late call makes is deleted on the thread: nothing of it ran yet.
    auto made = std::make_shared<std::shared_ptr<AudioIODevice>>();
    const auto outcome = shared->thread.call ([type = shared, made, outputDeviceName, inputDeviceName]
    {
        made->reset (type->type->createDevice (outputDeviceName, inputDeviceName));
    }, waitMs);

    if (outcome == KastolAudioSystemThread::Outcome::late)
        shared->thread.post ([made] { made->reset(); });

    if (outcome != KastolAudioSystemThread::Outcome::done)
    {
        if (! std::exchange (toldNoAnswer, true))
            kx::notice (getTypeName() + ": no answer within " + String (waitMs) + " ms while opening a device");
        return nullptr;
    }

    if (*made == nullptr)
        return nullptr;

    return new Device (shared, std::move (*made), inputDeviceName, outputDeviceName, waitMs);
}

bool KastolGuardedDeviceType::answers() const
{
    return ! shared->thread.isHeldUp();
}

String KastolGuardedDeviceType::describeNoAnswer() const
{
    if (getTypeName() == "JACK")
        return "The JACK server does not answer: connecting to it when it answers";

    return "The audio system " + getTypeName().quoted() + " does not answer: opening the device when it answers";
}

//==============================================================================
void KastolAudioDeviceManager::createAudioDeviceTypes (OwnedArray<AudioIODeviceType>& types)
{
    OwnedArray<AudioIODeviceType> plain;
    AudioDeviceManager::createAudioDeviceTypes (plain);

    while (! plain.isEmpty())
        types.add (new KastolGuardedDeviceType (std::unique_ptr<AudioIODeviceType> (plain.removeAndReturn (0))));
}

} // namespace juce
