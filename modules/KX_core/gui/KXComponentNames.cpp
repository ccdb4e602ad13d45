/*
 * Copies an entry's three texts onto a component and hands out the shared instance of the text
 * table.
 */
#include "KXComponentNames.h"

#include "KXSharedInstance.h"

void KXComponentNames::Entry::applyTo (juce::Component& component) const
{
    component.setName (name);
    component.setDescription (description);
    component.setHelpText (helpText);
}

std::shared_ptr<KXComponentNames> KXComponentNames::getInstance()
{
    return kx::getSharedInstance<KXComponentNames>();
}
