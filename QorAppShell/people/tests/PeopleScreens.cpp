// Pictures of the people pages for people to look at, over the library the scripted service read:
// the review with its group, pair and sure matches bar, the sure matches sheet, the cards with a
// search, a person's profile and its rename alert; an organisation's profile on each of its
// sections and a profile of a name no document holds any more; light, dark and narrow.
// First: it includes headers with a field named "slots" before any Qt header.
#include "people/tests/PeopleLibraryTest.h"

#include "guitesting/PageScreens.h"
#include "people/EntitiesPage.h"
#include "people/EntityActions.h"
#include "people/EntityBulkToolbar.h"
#include "people/EntityProfileView.h"
#include "people/EntityReviewPage.h"

#include <base/HomeCurrency.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace qor::test::peoplescreens {
namespace {

using PeopleScreens = PageScreens<PeopleLibraryTest>;

TEST_F(PeopleScreens, TheReviewTheCardsAndAProfile) {
    window->resize(1000, 820);
    window->show();
    auto* review = new EntityReviewPage(
        store, [](std::int64_t) {}, window->centralWidget());
    review->resize(1000, 820);
    review->show();
    ASSERT_TRUE(waitFor([&] { return review->matched().has_value(); }, 10000));
    shootThree(review, "review-group");
    // None of these pairs is a sure match: the sheet is shown with every pending pair.
    auto* sheet = new EntitySureSheet(*review->matched(), {}, review);
    sheet->show();
    sheet->setTicked(review->matched()->back().id(), false);
    shoot(sheet, "review-sure-sheet-light");
    delete review;

    auto* page = new EntitiesPage(
        store, [](std::int64_t) {}, std::nullopt, {}, window->centralWidget());
    page->resize(1000, 820);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->load() == EntitiesPage::Load::loaded; }, 10000));
    shootThree(page, "entities-cards");
    page->searchField()->setText("moss");
    shoot(page, "entities-search-light");
    page->select("person:zoë quist");
    ASSERT_NE(page->profileView(), nullptr);
    shootThree(page, "profile-person");
    page->profileView()->actions()->openRename();
    page->profileView()->actions()->nameField()->setText("Zoë Quist-Berg");
    shoot(page->profileView()->actions()->renameDialog(), "profile-rename-light");
}

TEST_F(PeopleScreens, AnOrganisationsProfileSectionBySection) {
    HomeCurrency::setCachedCode("USD");
    addNorthwindPapers();
    window->resize(1000, 820);
    window->show();
    auto* page = new EntitiesPage(
        store, [](std::int64_t) {}, std::nullopt, {}, window->centralWidget());
    page->resize(1000, 820);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->load() == EntitiesPage::Load::loaded; }, 10000));
    std::string northwind;
    for (const EntityItem& item : page->filtered())
        if (item.name == "Northwind Traders") northwind = item.id();
    page->select(northwind);
    EntityProfileView* profile = page->profileView();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitFor([&] { return profile->linksLoad() == EntityProfileView::Load::loaded; }, 10000));
    const struct {
        EntityProfileView::Tab tab;
        const char* name;
    } sections[] = {{EntityProfileView::Tab::overview, "profile-organisation-overview"},
                    {EntityProfileView::Tab::documents, "profile-organisation-documents"},
                    {EntityProfileView::Tab::events, "profile-organisation-events"},
                    {EntityProfileView::Tab::accounts, "profile-organisation-accounts"},
                    {EntityProfileView::Tab::relationships, "profile-organisation-relationships"}};
    for (const auto& section : sections) {
        profile->pick(section.tab);
        shootThree(page, QString::fromLatin1(section.name));
    }
    page->select("person:zoë quist");
    page->profileView()->pick(EntityProfileView::Tab::relationships);
    shootThree(page, "profile-person-relationships");
    page->select("person:nobody at all");
    shootThree(page, "profile-gone");
    HomeCurrency::setCachedCode(std::nullopt);
}

} // namespace
} // namespace qor::test::peoplescreens
