// Leaves into Grille, and Grille into the grey picture.
#include <gtest/gtest.h>

#include "tests/support/ArbreMosaique.h"
#include "tests/support/EtatEssai.h"
#include "mosaic/Mosaique.h"
#include "pipeline/Pipeline.h"

using namespace sm;
using namespace sm::test;

TEST(RasterMosaique, WritesLeavesOnlyAndKeepsOtherCells) {
    auto etat = std::make_unique<EtatPartage>();
    // 77 belongs to no rectangle here, so a cell that still holds it was not written. Page 9's
    // divided rectangle covers columns 3..50, yet its cells must stay 77 except (4,4), where page
    // 8's leaf lies inside it.
    etat->Grille.Remplit(77);
    Place(*etat, 5, 1, 2, 1, 3)->Feuille = true;  // columns 1..2, rows 1..3
    Place(*etat, 9, 3, 50, 1, 50);                // divided, not a leaf
    Place(*etat, 8, 4, 4, 4, 4)->Feuille = true;
    RasteriseMosaique(*etat);

    for (int x = 1; x <= 50; ++x) {
        for (int y = 1; y <= 50; ++y) {
            const int attendu = (x <= 2 && y <= 3) ? 5 : (x == 4 && y == 4) ? 8 : 77;
            ASSERT_EQ(etat->Grille(x, y), attendu) << "cell " << x << "," << y;
        }
    }
}

TEST(RasterMosaique, GreyLevelsByNodeIndex) {
    struct Cas {
        int x, y, noeud;
        int gris;  // -1: not painted, stays white
    };
    // The cases sit on the edges of the grey bands: up to 4 gives 0, 5 gives 42, 6 to 9 give 84,
    // 10 gives 127, 11 to 14 give 169, 15 gives 213 and 16 gives 255.
    const Cas cas[] = {
        {1, 1, -3, 0},    {2, 1, 0, 0},     {3, 1, 4, 0},      {1, 2, 5, 42},    {4, 1, 6, 84},
        {5, 1, 9, 84},    {1, 3, 10, 127},  {6, 1, 11, 169},   {7, 1, 14, 169},  {1, 4, 15, 213},
        {8, 1, 16, 255},  {9, 1, 17, -1},   {10, 1, 1000, -1}, {50, 50, 7, 84},  {50, 1, 15, 213},
        {1, 50, 10, 127},
    };
    auto etat = std::make_unique<EtatPartage>();
    etat->Grille.Remplit(20);  // every other cell above 16: white
    for (const Cas& c : cas) etat->Grille(c.x, c.y) = c.noeud;
    auto ancienne = std::make_shared<Bitmap>(50, 50);
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 50; ++y) ancienne->SetGris(x, y, 0);
    etat->BitmapMosaique = ancienne;

    DessineMosaique(*etat);

    const auto& image = etat->BitmapMosaique;
    ASSERT_NE(image, ancienne) << "a new bitmap each run";
    // Pixel (9, 0) is cell (10, 1), which holds 1000 and is white in the new picture, so black
    // here shows that the old one was not drawn over.
    EXPECT_EQ(ancienne->Pixel(9, 0), (Rgb{0, 0, 0})) << "the previous picture is left alone";
    ASSERT_EQ(image->Width(), 50);
    ASSERT_EQ(image->Height(), 50);
    int peints = 0;
    for (const Cas& c : cas) {
        const std::uint8_t g = c.gris < 0 ? 255 : std::uint8_t(c.gris);
        EXPECT_EQ(image->Pixel(c.x - 1, c.y - 1), (Rgb{g, g, g})) << "node " << c.noeud << " at " << c.x << "," << c.y;
        // Node 16 is painted 255, which looks the same as an unpainted cell, so it is left out. Of
        // the 16 cases 13 remain, and exactly that many pixels may differ from white.
        peints += c.gris >= 0 && c.gris != 255;
    }
    int sombres = 0;
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 50; ++y) sombres += !(image->Pixel(x, y) == Rgb{});
    EXPECT_EQ(sombres, peints) << "cells of nodes above 16 stay white";
}

TEST(RasterMosaique, StepFillsGrilleFromTheNewTree) {
    auto etat = EtatAvecLiens({{16, 3, 2}, {16, 5, 1}});
    etat->Grille.Remplit(77);
    Generateur gen(1);
    EtapeMosaique(*etat, gen);
    // Page 3 on columns 17..50, page 5 on columns 1..16, both leaves.
    EXPECT_EQ(etat->Grille(16, 20), 5);
    EXPECT_EQ(etat->Grille(17, 20), 3);
    // Pixels count from 0 and cells from 1, so pixel (15, 19) is cell (16, 20) of page 5.
    EXPECT_EQ(etat->BitmapMosaique->Pixel(15, 19), (Rgb{42, 42, 42}));
    EXPECT_EQ(etat->BitmapMosaique->Pixel(16, 19), (Rgb{0, 0, 0}));
}
