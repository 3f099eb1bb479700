import { createApp } from 'vue';
import App from './App.vue';
import { createController } from './app/controller';
import { createDialogService } from './app/dialogs';
import { invoke, onHostEvent } from './host/bridge';
import './style.css';

const dialogService = createDialogService();

const controller = createController(
  {
    invoke,
    onHostEvent,
    dialogs: dialogService.dialogs,
    languages: () => ({ preferred: navigator.languages ?? [], display: navigator.language ?? '' }),
    download(fileName, text) {
      const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = fileName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    },
    events: document,
  },
  { isDialogOpen: () => dialogService.state.current !== null },
);

// The library is asked for before the view is built: the host reads it while the page
// mounts, instead of after. The view's own start joins this one.
void controller.start();
createApp(App, { controller, dialogs: dialogService }).mount('#app');
