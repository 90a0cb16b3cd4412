#pragma once
// Every model class of the document store at once, for code that uses many
// of them. A file that needs one or two includes their own headers.

#include <app/store/account.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/dining_models.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/store/printer_model.h>
#include <app/store/quotation.h>
#include <app/store/staff.h>
