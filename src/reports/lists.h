// The stock lists (stock status, reorder list, price list), the vendor price lists of one item or
// one vendor, and the labels: customer mailing labels, item labels and the labels of the goods
// of a purchase. They read the files and write none.
#pragma once

namespace tillmora {

void ITMSTAT();      // main menu, Item Status
void REORDERREP();   // main menu, Reorder
void PRCLST();       // main menu, Price List
void ITMVNDPRT();    // F2 in ITMVNDTBL: the vendors of the item of the VNI record in the buffer
void VNDITMPRT();    // F2 in VNDITMTBL: the items of the vendor of the VNI record in the buffer
void CSTMAILMNU();   // main menu, Mailing: runs CSTMAILCD, CSTMAILTYPE
void CSTMAILCD();
void CSTMAILTYPE();
void ITMLABELREP();  // main menu, Item (labels)
void PURLABEL();     // F2 on the purchase screens: the labels of the purchase in the PUR buffer

}  // namespace tillmora
