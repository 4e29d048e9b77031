// Every effect class through a saved package and back: the members come back
// the same (a second save gives the same bytes) and textures come back by
// their atlas names, colour maps by their colours.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using EffectSaveTest = CEffectWorldTest;

TEST_F(EffectSaveTest, EveryClassComesBackWithItsMembersAndTextureNames)
{
	// The atlases live through the whole test, so a texture found again by its name is this same
	// entry and the checks can compare pointers.
	AtlasedTexture* wake = effectResources.textureAtlas->GetTexture("wake");
	AtlasedTexture* burn = effectResources.groundFXAtlas->GetTexture("burn");
	// One effect class per case: `make` builds the object to save and `check` looks at the loaded
	// one, for what the comparison of bytes can't show, such as which texture it points to.
	struct Case {
		const char* name;
		std::function<CExpGenSpawnable*()> make;
		std::function<void(CExpGenSpawnable*)> check;
	};
	// For classes whose members are covered by the byte comparison alone.
	const auto none = [](CExpGenSpawnable*) {};
	const Case cases[] = {
	    {"smoke", [] { return NewProjectile<CSmokeProjectile>(nullptr, float3(1, 20, 3), float3(0, 1, 0), 30.0f, 4.0f, 0.5f, 0.7f); }, none},
	    {"smoke2", [] { return NewProjectile<CSmokeProjectile2>(nullptr, float3(1, 20, 3), float3(5, 5, 5), float3(0, 1, 0), 30.0f, 4.0f, 0.5f, 0.7f); }, none},
	    {"bubble", [] { return NewProjectile<CBubbleProjectile>(nullptr, float3(1, -20, 3), float3(0, 1, 0), 30, 4.0f, 0.5f, 0.7f); }, none},
	    {"dirt",
	     [wake] {
		     auto* d = NewProjectile<CDirtProjectile>(nullptr, float3(1, 20, 3), float3(0, 1, 0), 30.0f, 4.0f, 0.5f, 0.9f, float3(1, 0.5f, 0));
		     // Set after construction, so the loaded object passes only if it finds the entry
		     // named "wake" again.
		     d->texture = wake;
		     return d;
	     },
	     [wake](CExpGenSpawnable* o) { EXPECT_EQ(static_cast<CDirtProjectile*>(o)->texture, wake); }},
	    {"heat cloud",
	     [wake] {
		     auto* h = NewProjectile<CHeatCloudProjectile>(nullptr, float3(1, 20, 3), float3(0, 1, 0), 30.0f, 4.0f);
		     h->texture = wake;
		     return h;
	     },
	     [wake](CExpGenSpawnable* o) { EXPECT_EQ(static_cast<CHeatCloudProjectile*>(o)->texture, wake); }},
	    {"muzzle flame", [] { return NewProjectile<CMuzzleFlame>(float3(1, 20, 3), float3(), float3(0, 0, 1), 1.0f); },
	     [](CExpGenSpawnable* o) { EXPECT_EQ(static_cast<CMuzzleFlame*>(o)->randSmokeDir.size(), 6u); }},
	    {"wake", [] { return NewProjectile<CWakeProjectile>(nullptr, float3(1, 0, 3), float3(1, 0, 0), 4.0f, 0.5f, 1.0f, 0.1f, 3.0f); }, none},
	    {"wreck", [] { return NewProjectile<CWreckProjectile>(nullptr, float3(1, 20, 3), float3(1, 2, 0), 0.0f); }, none},
	    {"spike", [] { return NewProjectile<CExploSpikeProjectile>(nullptr, float3(1, 20, 3), float3(1, 2, 0), 3.0f, 1.0f, 1.0f, 0.1f); }, none},
	    {"sphere part", [] { return NewProjectile<CSpherePartProjectile>(nullptr, float3(1, 20, 3), 4, 8, 2.0f, 1.0f, 20, float3(1, 0, 0)); }, none},
	    {"sphere spawner",
	     [] {
		     // The number is an index into the spawnable classes and the cast is not checked at
		     // run time, so 11 must stay the index of this class. The spawner is saved without a
		     // call of Init, with just these two members set.
		     auto* s = static_cast<CSpherePartSpawner*>(CExpGenSpawnable::CreateSpawnable(11));
		     s->ttl = 9;
		     s->color = float3(0, 1, 0);
		     return s;
	     },
	     none},
	    {"standard flash", [] { return NewSpawnable<CStandardGroundFlash>(float3(100, 0, 100), 1.0f, 1.0f, 10.0f, 2.0f, 10.0f, float3(1, 0, 0)); }, none},
	    {"simple flash",
	     [burn] {
		     // Index 2 has to be the simple flash, for the same reason as the sphere spawner's 11:
		     // a shift in the class order would turn the cast into a wrong type.
		     auto* f = static_cast<CSimpleGroundFlash*>(CExpGenSpawnable::CreateSpawnable(2));
		     f->ttl = 10;
		     f->texture = burn;
		     // The check loads the same text again and compares pointers, so equal definition
		     // texts must yield one shared colour map. A map restored with other colours would be
		     // a different object.
		     f->colorMap = effectResources.colorMaps->LoadFromDefString("1 0.5 0 1 0 0 0 0");
		     f->Init(nullptr, float3(100, 0, 100));
		     return f;
	     },
	     [burn](CExpGenSpawnable* o) {
		     auto* f = static_cast<CSimpleGroundFlash*>(o);
		     EXPECT_EQ(f->texture, burn);
		     EXPECT_EQ(f->colorMap, effectResources.colorMaps->LoadFromDefString("1 0.5 0 1 0 0 0 0"));
	     }},
	    {"smoke trail",
	     [wake] { return NewProjectile<CSmokeTrailProjectile>(nullptr, float3(10, 50, 0), float3(0, 50, 0), float3(1, 0, 0), float3(0, 0, 1), true, false, 14.0f, 40, 8, 0.5f, wake, true); },
	     [](CExpGenSpawnable* o) {
		     auto* s = static_cast<CSmokeTrailProjectile*>(o);
		     // The trail was built with the wake texture, yet it comes back with the standard
		     // trail entry. This is the one case here where the texture after loading differs on
		     // purpose from the one before saving.
		     EXPECT_EQ(s->texture, effectResources.textures.smoketrailtex) << "saves hold no texture: the trail entry";
		     // Built with the arguments true and false for the first and last segment, so a swap
		     // of the two flags would show.
		     EXPECT_TRUE(s->drawSegmented && s->firstSegment && !s->lastSegment);
		     EXPECT_EQ(s->projectileType, CSmokeTrailProjectile::ProjectileType) << "the drawer knows it by its kind";
	     }},
	    {"seismic flash", [] { return NewSpawnable<CSeismicGroundFlash>(float3(100, 0, 100), 30, 15, 0.0f, 2.0f, 1.0f, float3(0.8f, 0, 0)); },
	     [](CExpGenSpawnable* o) { EXPECT_EQ(static_cast<CSeismicGroundFlash*>(o)->texture, effectResources.textures.seismictex); }},
	};
	// Each case makes an object, saves it, loads it, saves the loaded one and then runs its own
	// check, so a new effect class needs only a new entry in the table.
	for (const Case& c : cases) {
		CExpGenSpawnable* original = c.make();
		ASSERT_NE(original, nullptr) << c.name;
		// A value given to every class alike, to see that a member of the common base is saved
		// too. 0.25 is exact in binary, so it can be compared without a tolerance.
		original->rotVal = 0.25f;
		// SaveEffect passes the object's own GetClass, so the package records the derived class
		// although the pointer is of the base type.
		const std::string bytes = SaveEffect(original);
		CExpGenSpawnable* loaded = LoadEffect(bytes);
		ASSERT_NE(loaded, nullptr) << c.name;
		EXPECT_EQ(loaded->GetClass(), original->GetClass()) << c.name;
		EXPECT_EQ(loaded->rotVal, 0.25f) << c.name;
		// Equal bytes compare all saved members at once, but a member that is left out of both
		// saves would go unnoticed; that is what the separate checks are for.
		EXPECT_EQ(SaveEffect(loaded), bytes) << c.name << ": saved again, the same bytes";
		c.check(loaded);
		// The loaded object was made in the projectile pool and belongs to the test, so it has to
		// go back to that pool and not through a plain delete.
		projMemPool.Delete(loaded);
	}
}
